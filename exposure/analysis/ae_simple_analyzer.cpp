#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/debug_announcement.h"
#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/exposure.h"

namespace {

constexpr float kLog2Of10 = 3.321928f;
constexpr float kDarkestTargetLog2 = -4.321928f;      // log2 0.05, at exposure value 0
constexpr float kBrightestTargetLog2 = -0.15200312f;  // log2 0.9, at exposure value 100
constexpr std::size_t kSearchPasses = 12;

/// The exposure values at which the target and the saturation cost are tuned.
std::vector<float> const kExposureValues{0, 50, 100};
std::vector<float> const kSaturationScalesLog2{kLog2Of10, 0, -kLog2Of10};  // ten times at 0, a tenth at 100

/// Lengths and contents that the cost can be evaluated on: it reads entries 1 and n - 1 of both.
bool usable(floatvec_type const& cum, floatvec_type const& moment) {
    return cum.size() >= 2 && cum.size() == moment.size() && all_finite(cum) && all_finite(moment);
}

/// Chooses the exposure at which highlights and shadows balance: the change, within the tuned limit, at which a signed
/// cost comes closest to zero. The cost weighs the pixels that a change would push beyond full scale, and those
/// ramping up to it, against the pixels that would stay below the target level.
class AESimpleAnalyzer final : public Vestra::Block {
public:
    AESimpleAnalyzer(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), tuning_(announced(*this, config)) {
        reconfigure(config, {});
        saturation_cost_ = tuning_.saturation_cost;
        saturation_cost_ir_ = tuning_.saturation_cost_ir;
        target_ = tuning_.break_point;
    }

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        Tuning tuning(config);
        timer_ = AlgoHelpers::TimestampTimer(tuning.max_runs_per_second);
        tuning_ = tuning;
        target_ = target_of(exposure_value_);
    }

    bool process() override {
        if (int const* exposure_value = fresh(exposure_value_in_)) {
            exposure_value_ = static_cast<float>(*exposure_value);
            target_ = target_of(exposure_value_);
        }
        // A ratio that is not finite says nothing about the noise; the last good one stands.
        if (float const* snr = fresh(snr_in_); snr && std::isfinite(*snr)) latest_snr_ = *snr;
        ir_ratio_ = infrared_ratio();

        frame_timestamp const* frame = fresh(frame_time_in_);
        if (!frame) return true;
        update_saturation_costs(latest_snr_);

        if (!cum_in_->is_triggered() && !x_cum_in_->is_triggered()) return true;
        floatvec_type const* cum = cum_in_->data();
        floatvec_type const* moment = x_cum_in_->data();
        sensor_exposure const* applied = exposure_in_->data();
        if (!cum || !moment || !usable(*cum, *moment) || !applied || !is_finite_positive(applied->exposure())) {
            return true;
        }
        if (!tick(timer_, *frame)) return true;

        cum_.assign(cum->begin(), cum->end());
        moment_.assign(moment->begin(), moment->end());
        float const wanted_log2 = search_exposure_change() + std::log2(applied->exposure());
        if (std::isfinite(wanted_log2)) exp_log2_out_->publish(wanted_log2);
        return true;
    }

private:
    struct Tuning {
        explicit Tuning(Vestra::BlockConfiguration const& config);
        float break_point;                        ///< target level at exposure value 50, 0..1
        float saturation_cost;                    ///< per saturated pixel, against the shadows
        float saturation_cost_ir;                 ///< the same with the infrared-cut filter removed
        float max_change_log2;                    ///< stops per run
        std::chrono::microseconds iir_half_time;  ///< of the signal-to-noise filter
        std::vector<float> snr_range;             ///< dB over which the saturation cost rises to its full value
        float sat_cost_floor_ratio;               ///< share of the saturation cost kept at a low ratio
        float max_runs_per_second;
        std::vector<float> targets_log2;  ///< at exposure values 0, 50 and 100
        std::vector<float> first_points;  ///< the changes, in stops, at which the search starts
    };

    /// Exposure values 0, 50 and 100 aim at 0.05, the break point and 0.9, geometrically in between.
    float target_of(float exposure_value) const {
        return std::exp2(AlgoHelpers::interp(exposure_value, kExposureValues, tuning_.targets_log2));
    }

    /// With the filter removed, the share of infrared light; without a ratio, none.
    float infrared_ratio() const {
        bool const* ir_cut = ir_cut_in_->data();
        float const* ratio = ir_ratio_in_->data();
        return ir_cut && !*ir_cut && ratio ? AlgoHelpers::clipf(*ratio, 0, 1) : 0;
    }

    /// Saturation costs less where the picture is noisy, and more at a low exposure value: ten times at 0, a tenth
    /// at 100.
    void update_saturation_costs(float snr) {
        filtered_snr_ = low_pass(filtered_snr_, snr, timer_.get_alpha(tuning_.iir_half_time));
        float const scale = std::exp2(AlgoHelpers::interp(exposure_value_, kExposureValues, kSaturationScalesLog2));
        auto const effective = [&](float cost) {
            cost_ramp_ = {tuning_.sat_cost_floor_ratio * scale * cost, scale * cost};
            return AlgoHelpers::interp(filtered_snr_, tuning_.snr_range, cost_ramp_);
        };
        if (float const cost = effective(tuning_.saturation_cost); std::isfinite(cost)) saturation_cost_ = cost;
        if (float const cost = effective(tuning_.saturation_cost_ir); std::isfinite(cost)) saturation_cost_ir_ = cost;
    }

    /// Positive when the highlights that a change of `change_log2` stops would lose outweigh the shadows left below
    /// the target. Reads six entries of each cumulative vector, which hold at least two.
    float exposure_cost(float change_log2) const {
        std::size_t const n = cum_.size();
        auto const bins = static_cast<float>(n);
        float const gain = std::exp2(change_log2);
        float const top = static_cast<float>(n - 1);
        float const weight = ir_ratio_ * saturation_cost_ir_ + (1 - ir_ratio_) * saturation_cost_;

        // The last bin that stays below full scale, and the one that lands on the target.
        auto const k = saturate_cast<std::uint32_t>((1 / gain) * top);
        std::size_t const ks = k == 0 ? 1 : std::min<std::size_t>(k, n - 1);
        std::size_t const j =
            std::min<std::size_t>(saturate_cast<std::uint32_t>(std::floor(top * (target_ / gain))), ks - 1);
        float const x_j = (static_cast<float>(j) + 0.5f) / bins;
        float const x_s = (static_cast<float>(ks) + 1.5f) / bins;

        float const shadows = cum_[j] - moment_[j] / x_j;
        float const ramp = ((moment_[ks] - moment_[j]) - (cum_[ks] - cum_[j]) * x_j) * (weight / (x_s - x_j));
        float const saturated = (cum_[n - 1] - cum_[ks]) * weight;
        return ramp + saturated - shadows;
    }

    /// Narrows five points around the smallest absolute cost, twelve times. Of equal costs the lowest change wins.
    float search_exposure_change() {
        std::array<float, 5> points{};
        std::ranges::copy(tuning_.first_points, points.begin());
        std::vector<float>& costs = costs_;
        std::ranges::fill(costs, kInfinity);
        for (std::size_t i : {0u, 2u, 4u}) costs[i] = std::abs(exposure_cost(points[i]));

        std::size_t best = 0;
        for (std::size_t pass = 0; pass < kSearchPasses; ++pass) {
            for (std::size_t i : {1u, 3u}) costs[i] = std::abs(exposure_cost(points[i]));
            best = AlgoHelpers::get_index_of_smallest(costs);
            auto const centre = static_cast<std::size_t>(AlgoHelpers::clip(static_cast<int>(best), 1, 3));
            points = {points[centre - 1], (points[centre - 1] + points[centre]) * 0.5f, points[centre],
                      (points[centre] + points[centre + 1]) * 0.5f, points[centre + 1]};
            std::array<float, 5> const kept{costs[centre - 1], kInfinity, costs[centre], kInfinity, costs[centre + 1]};
            std::ranges::copy(kept, costs.begin());
        }
        return points[best];
    }

    Vestra::InPort<floatvec_type>* cum_in_ = make_inport<floatvec_type>(*this, "cum_hist_in", true);
    Vestra::InPort<floatvec_type>* x_cum_in_ = make_inport<floatvec_type>(*this, "x_cum_hist_in", true);
    Vestra::InPort<sensor_exposure>* exposure_in_ = make_inport<sensor_exposure>(*this, "sensor_exposure_in", true);
    Vestra::InPort<int>* exposure_value_in_ = make_inport<int>(*this, "KIVEL_ExposureValue", true);
    Vestra::InPort<bool>* ir_cut_in_ = make_inport<bool>(*this, "current_ir_cut_in", true);
    Vestra::InPort<float>* ir_ratio_in_ = make_inport<float>(*this, "ir_ratio_in", true);
    Vestra::InPort<float>* snr_in_ = make_inport<float>(*this, "snr_at_median_in", true);
    Vestra::InPort<frame_timestamp>* frame_time_in_ = make_inport<frame_timestamp>(*this, "frame_time_in", true);
    Vestra::OutPort<float>* exp_log2_out_ = make_outport<float>(*this, "exp_log2_out");

    Tuning tuning_;
    float saturation_cost_ = 0;
    float saturation_cost_ir_ = 0;
    float target_ = 0;
    float ir_ratio_ = 0;
    float exposure_value_ = 50;
    float filtered_snr_ = 7;  ///< dB
    float latest_snr_ = 0;    ///< dB
    std::vector<float> cum_;
    std::vector<float> moment_;
    std::vector<float> costs_ = std::vector<float>(5);
    std::vector<float> cost_ramp_ = std::vector<float>(2);
    AlgoHelpers::TimestampTimer timer_{kInfinity};
};

AESimpleAnalyzer::Tuning::Tuning(Vestra::BlockConfiguration const& config)
    : break_point(config.getFloat("break_point")),
      saturation_cost(config.getFloat("saturation_cost")),
      saturation_cost_ir(config.getFloat("saturation_cost_ir")),
      max_change_log2(std::log2(config.getFloat("max_exp_change"))),
      iir_half_time(saturate_cast<std::int64_t>(static_cast<double>(config.getFloat("iir_half_time")) * 1e6)),
      snr_range{},
      sat_cost_floor_ratio(0),
      max_runs_per_second(0) {
    std::vector<float> const range = config.getFloatVector("snr_at_median_range");
    sat_cost_floor_ratio = config.getFloat("sat_cost_floor_ratio");
    max_runs_per_second = config.getFloat("max_runs_per_second");
    if (range.size() != 2) {
        throw std::runtime_error("snr_at_median_range have size " + std::to_string(range.size()) +
                                 ", should be size 2");
    }
    snr_range = range;
    targets_log2 = {kDarkestTargetLog2, std::log2(break_point), kBrightestTargetLog2};
    first_points = AlgoHelpers::linspace(-max_change_log2, max_change_log2, 5, true);
}

}  // namespace

void register_ae_simple_analyzer(Vestra::IRegistry* registry) {
    registry->register_block<AESimpleAnalyzer>("AESimpleAnalyzer");
}
