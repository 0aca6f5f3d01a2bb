#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image_quality/gamma/gamma.h"
#include "runtime/registrars.h"
#include "runtime/spacing.h"
#include "runtime/statistics/percentiles.h"
#include "types/statistics.h"

namespace {

/// The signal range evenly spread, by the framework's spacing.
Gamma::Knots even_knots() { return fixed_size<Gamma::kKnots>(AlgoHelpers::linspace(0, 1, Gamma::kKnots, true)); }

/// As shares of the signal range.
struct PictureLevels {
    float black;
    float median;
    float white;  ///< the end of the histogram, whatever it holds
};

PictureLevels picture_levels(std::span<std::uint32_t const> bins) {
    constexpr std::array kFractions{0.0f, 0.5f, 1.0f};
    constexpr float kTopCode = 2047;
    std::array<float, kFractions.size()> positions{};
    percentile_positions(bins, kFractions, positions);
    return {positions[0] / kTopCode, positions[1] / kTopCode, positions[2] / kTopCode};
}

/// How far to move the median: to mid-grey with a `blend_weight` of 0, and just within `max_center_offset` of it
/// with 1.
float median_shift(float median, float max_center_offset, float blend_weight) {
    float const distance = 0.5f - median;
    float const optional = distance < -max_center_offset ? -max_center_offset : std::min(distance, max_center_offset);
    float const required = distance - optional;
    return required + (1 - blend_weight) * optional;
}

/// What to add to each level of `curve`: `shift` at the median, and less toward an end that it would push out of range.
Gamma::Knots equalization_offsets(Gamma::Knots const& curve, PictureLevels const& levels, float shift) {
    float const overshoot = shift + levels.white - 1;
    float const white = (overshoot + 1) - shift;
    float const upper_base = overshoot > 0 ? shift - overshoot : shift;
    float const upper_slope = overshoot > 0 && levels.median != 1 ? overshoot / (levels.median - white) : 0;

    float const undershoot = shift + levels.black;
    float const lower_base = undershoot < 0 ? shift - undershoot : shift;
    float const lower_slope = undershoot < 0 ? undershoot / levels.median : 0;

    Gamma::Knots offsets{};
    std::ranges::transform(curve, offsets.begin(), [&](float level) {
        return level >= levels.median ? upper_base + (level - white) * upper_slope : lower_base + level * lower_slope;
    });
    return offsets;
}

/// The gamma block for thermal pictures. Its curve is the identity, or one that brings the median toward mid-grey.
class ThermalGamma final : public Gamma {
public:
    ThermalGamma(std::string name, Vestra::BlockConfiguration const& config)
        : Gamma(std::move(name), config), equalization_(config), even_knots_(even_knots()), equalized_(even_knots_) {}

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const& previous) override {
        EqualizationTuning const next(config);
        Gamma::reconfigure(config, previous);
        equalization_ = next;
    }

    bool process() override {
        latch(mode_in_, mode_);

        // An SNR that arrives without these two is lost.
        histogram const* picture = fresh(hist_in_);
        if (!picture || picture->bins.span().empty() || !fresh(blend_weight_in_)) return true;
        return Gamma::process();
    }

private:
    struct EqualizationTuning {
        explicit EqualizationTuning(Vestra::BlockConfiguration const& config)
            : alpha(config.getFloat("alpha_iir")), max_center_offset(config.getFloat("max_center_offset")) {}

        float alpha;  ///< the weight of each frame's curve
        float max_center_offset;
    };

    Curve compute_curve() override {
        if (mode_ == "equalization") {
            equalize(picture_levels(hist_in_->data()->bins.span()), *blend_weight_in_->data());
            return {even_knots_, equalized_};
        }
        if (mode_ == "linear") equalized_ = even_knots_;  // any other mode only pauses the equalisation
        return {even_knots_, even_knots_};
    }

    void equalize(PictureLevels const& levels, float blend_weight) {
        float const shift = median_shift(levels.median, equalization_.max_center_offset, blend_weight);
        Knots const offsets = equalization_offsets(even_knots_, levels, shift);
        for (std::size_t i = 0; i < kKnots; ++i) {
            equalized_[i] = low_pass(equalized_[i], even_knots_[i] + offsets[i], equalization_.alpha);
        }
    }

    Vestra::InPort<float>* blend_weight_in_ = make_inport<float>(*this, "eq_blend_weight_in", true);
    Vestra::InPort<histogram>* hist_in_ = make_inport<histogram>(*this, "hist_in", true);
    Vestra::InPort<std::string>* mode_in_ = make_inport<std::string>(*this, "KIVEL_AutomaticGainControl", true);

    EqualizationTuning equalization_;
    Knots even_knots_;  ///< the identity, and the positions of every curve
    std::string mode_ = "equalization";
    Knots equalized_;
};

}  // namespace

void register_thermal_gamma(Vestra::IRegistry* registry) { registry->register_block<ThermalGamma>("ThermalGamma"); }
