#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "exposure/curve/exposure_curve.h"
#include "runtime/debug_announcement.h"
#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "vestra/debug_data.h"

namespace {

/// Writes `received` with a detour: at the time `cap` the gain rises alone up to `max_gain`, and only then does the
/// time go on to rejoin the curve.
void make_curve(ExposureCurve const& received, float cap, float max_gain, exp_curve& out) {
    std::vector<float> const& times = received.times();
    std::vector<float> const& gains = received.gains();
    auto const add = [&out](float time, float gain) {
        out.times.push_back(time);
        out.gains.push_back(gain);
    };
    out.times.clear();
    out.gains.clear();

    std::size_t i = 0;
    for (; i < times.size() && times[i] <= cap; ++i) add(times[i], gains[i]);
    if (i < times.size()) {
        float const gain_at_cap = AlgoHelpers::interp(cap, times, gains);
        add(cap, gain_at_cap);
        if (max_gain > gain_at_cap) {
            add(cap, max_gain);
            add(AlgoHelpers::interp(max_gain, gains, times), max_gain);
        }
        for (; i < times.size(); ++i) {
            if (gains[i] > max_gain) add(times[i], gains[i]);
        }
        add(times.back(), gains.back());
    }
    drop_repeated_points(out);

    out.flicker_frequency = received.flicker_frequency();
    out.suppress_flicker = received.suppress_flicker();
    out.hold = received.hold();
}

/// Keeps the exposure curve's time below what camera shake and moving objects allow, for as long as gain can make up
/// for it.
class AEExpCurveMotionComp final : public Vestra::Block {
public:
    AEExpCurveMotionComp(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), tuning_(announced(*this, config)) {}

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        tuning_ = Tuning(config);
    }

    bool process() override {
        exp_curve const* received = fresh(curve_in_);
        // A curve whose lists differ in length is an error, whatever they hold; one that is not finite is dropped.
        if (received) ExposureCurve::check_lengths(*received);
        bool const new_curve = received && all_finite(received->times) && all_finite(received->gains);
        if (new_curve) curve_.assign(*received);
        if (float const* wanted = fresh(exposure_in_); wanted && std::isfinite(*wanted)) wanted_log2_ = *wanted;
        if (curve_.empty()) return true;

        follow_stabiliser();
        follow_tracking();
        float const limit = compute_max_exposure_time();
        if (new_curve || limit < band_lower_ || limit > band_upper_) limit_curve(limit);

        float const wanted = precise_exp2(wanted_log2_);
        uncapped_time_out_->publish(AlgoHelpers::interp(wanted, curve_.exposures(), curve_.times()));
        return true;
    }

private:
    struct Tuning {
        explicit Tuning(Vestra::BlockConfiguration const& config)
            : eis_alpha(config.getFloat("eis_alpha")),
              trakel_alpha(config.getFloat("trakel_alpha")),
              trakel_max_gain(config.getFloat("trakel_max_gain")),
              deadband_multiplier(config.getFloat("deadband_multiplier")) {
            if (!(deadband_multiplier > 0 && deadband_multiplier < 1)) {
                throw std::runtime_error("Deadband val " + std::to_string(deadband_multiplier) +
                                         " is out of range, valid range (0, 1)");
            }
        }

        float eis_alpha;
        float trakel_alpha;         ///< of a rising limit; a falling one is taken at once
        float trakel_max_gain;      ///< the gain up to which either limit holds
        float deadband_multiplier;  ///< the share by which the limit must move for a new curve
    };

    /// NaN passes; the filters drop it.
    float within_curve(float time) const { return time < 0 ? 0 : std::min(time, curve_.max_exposure_time()); }

    void follow_stabiliser() {
        // A stabiliser that is turned off says "no limit" only once, which would not get through the filter.
        float const* limit = eis_limit_in_->data();
        if (limit && (eis_limit_in_->is_triggered() || *limit == kInfinity)) {
            stabiliser_limit_ = low_pass(stabiliser_limit_, within_curve(*limit), tuning_.eis_alpha);
        }
    }

    void follow_tracking() {
        float const* received = fresh(trakel_limit_in_);
        if (!received) return;

        float const limit = within_curve(*received);
        trakel_limit_out_->publish(limit);
        tracking_limit_ = limit < tracking_limit_ ? limit : low_pass(tracking_limit_, limit, tuning_.trakel_alpha);
    }

    float compute_max_exposure_time() const {
        debug_data().set("expcurve_max_time", curve_.max_exposure_time());
        debug_data().set("max_exposure_time_trakel_flt", tracking_limit_);
        return std::min({stabiliser_limit_, tracking_limit_, curve_.max_exposure_time()});
    }

    void limit_curve(float limit) {
        band_lower_ = (1 - tuning_.deadband_multiplier) * limit;
        band_upper_ = (1 + tuning_.deadband_multiplier) * limit;
        make_curve(curve_, std::max(limit, curve_.min_exposure_time()),
                   std::min(tuning_.trakel_max_gain, curve_.max_gain()), curve_out_->value());
        curve_out_->publish();
    }

    Vestra::InPort<exp_curve>* curve_in_ = make_inport<exp_curve>(*this, "exp_curve_in", true);
    Vestra::InPort<float>* eis_limit_in_ = make_inport<float>(*this, "eis_max_exposure_in", true);
    Vestra::InPort<float>* trakel_limit_in_ = make_inport<float>(*this, "trakel_max_exposure_in", true);
    Vestra::InPort<float>* exposure_in_ = make_inport<float>(*this, "exp_log2_in", true);
    Vestra::OutPort<exp_curve>* curve_out_ = make_outport<exp_curve>(*this, "exp_curve_out");
    Vestra::OutPort<float>* uncapped_time_out_ = make_outport<float>(*this, "exp_time_without_compensation");
    Vestra::OutPort<float>* trakel_limit_out_ = make_outport<float>(*this, "trakel_max_exptime_out");

    Tuning tuning_;
    ExposureCurve curve_;  ///< as received
    float wanted_log2_ = -2;
    float stabiliser_limit_ = 2;  ///< seconds, smoothed
    float tracking_limit_ = 2;    ///< seconds, smoothed
    float band_lower_ = 0;        ///< the published curve stands while the limit is within the band
    float band_upper_ = 0;
};

}  // namespace

void register_ae_exp_curve_motion_comp(Vestra::IRegistry* registry) {
    registry->register_block<AEExpCurveMotionComp>("AEExpCurveMotionComp");
}
