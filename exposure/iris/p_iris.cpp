#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "exposure/curve/exposure_curve.h"
#include "exposure/iris/with_defaults.h"
#include "runtime/numeric.h"
#include "runtime/persistence.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "vestra/debug_data.h"

namespace {

Vestra::BlockConfiguration const kDefaults{
    {"hysteresis", 1.0}, {"half_time", 3.0},  {"rate_limit", 30.0}, {"r_start_open", 1.585},
    {"k_gain", 1.0},     {"k_time", 90000.0}, {"close_slope", 2.1}, {"open_slope", 1.0},
};

constexpr char const* kHoldRecord = "piris_hold";
constexpr char const* kHoldKey = "F-number";
constexpr float kInitialFNumber = 2;

float get_positive(Vestra::BlockConfiguration const& config, char const* key, char const* complaint) {
    float const value = config.getFloat(key);
    if (!(value > 0)) throw std::invalid_argument(complaint);
    return value;
}

/// The light that an opening lets in, in stops relative to F/1.
float stops_of(float aperture) { return -2 * std::log2(aperture); }

bool is_usable(exp_curve const& curve) {
    return !curve.times.empty() && curve.times.size() == curve.gains.size() && all_finite(curve.times) &&
           std::ranges::all_of(curve.gains, is_finite_positive<float>);
}

bool is_usable(f_number_range const& range) {
    return is_finite_positive(range.open) && is_finite_positive(range.mid) && is_finite_positive(range.closed);
}

/// What lies beyond the curve's ends is shared equally between time and gain, so that the demand goes on changing
/// where the sensor cannot follow.
sensor_exposure curve_time_and_gain(ExposureCurve const& curve, float exposure_log2) {
    float const time_log2 = AlgoHelpers::interp(exposure_log2, curve.log2_exposures(), curve.log2_times());
    float const gain_log2 = AlgoHelpers::interp(exposure_log2, curve.log2_exposures(), curve.log2_gains());
    float const share = (exposure_log2 - time_log2 - gain_log2) * 0.5f;
    return {precise_exp2(time_log2 + share), precise_exp2(gain_log2 + share)};
}

/// Chooses the F-number of a P-iris lens from the demand: a measure, in stops, of how much time and gain the wanted
/// exposure takes. The iris opens for a high demand, closes when the curve's least exposure is too much, and in
/// between rests where the user has put it.
class PIrisControl final : public Vestra::Block {
public:
    PIrisControl(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), tuning_(configured(config)) {}

    ~PIrisControl() override {
        // Without a curve the block does not know whether the user holds the stored value.
        if (!holding_ && !curve_.empty()) store_f_number(last_f_number_);
    }

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        tuning_ = configured(config);
    }

    bool process() override {
        if (exp_curve const* curve = fresh(curve_in_); curve && is_usable(*curve)) {
            on_exp_curve(*curve);
            update_limits();
        }
        if (f_number_range const* range = fresh(range_in_); range && is_usable(*range)) {
            range_ = *range;
            update_limits();
        }
        if (std::string const* enabled = fresh(enabled_in_)) {
            enabled_ = *enabled != "no";
            update_limits();
            debug_data().set("iris_enabled", enabled_);
        }
        if (int const* position = fresh(position_in_)) {
            position_ = static_cast<float>(AlgoHelpers::clip(*position, 0, 100)) / 100;
            update_limits();
        }

        frame_timestamp const* frame = fresh(frame_time_in_);
        float const* wanted_log2 = fresh(exposure_in_);
        if (!frame || !wanted_log2 || curve_.empty()) return true;

        tick(timer_, *frame);
        float const demand = demand_of(curve_time_and_gain(curve_, *wanted_log2));
        if (std::isfinite(demand)) control_step(demand);
        return true;
    }

private:
    struct Tuning {
        explicit Tuning(Vestra::BlockConfiguration const& config)
            : hysteresis(get_positive(config, "hysteresis", "hysteresis should be >0)")),
              half_time(get_positive(config, "half_time", "half_time should be >0)")),
              rate_limit(get_positive(config, "rate_limit", "rate_limit should be >0")),
              r_start_open(config.getFloat("r_start_open")),
              k_gain(config.getFloat("k_gain")),
              k_time(config.getFloat("k_time")),
              close_slope(config.getFloat("close_slope")),
              open_slope(config.getFloat("open_slope")) {}

        float hysteresis;    ///< of the demand
        float half_time;     ///< seconds
        float rate_limit;    ///< demand per microsecond, not per second
        float r_start_open;  ///< the demand above which the iris opens
        float k_gain;        ///< weight of the squared gain in the demand
        float k_time;        ///< weight of the squared time in the demand
        float close_slope;   ///< stops of light per unit of demand
        float open_slope;
    };

    /// The tuning of `config` over the defaults; the first configuration is announced for debugging even if refused.
    Tuning configured(Vestra::BlockConfiguration const& config) {
        Vestra::BlockConfiguration const merged = with_defaults(config, kDefaults);
        register_for_debugging_once(*this, debug_registered_, merged, kDefaults);
        return Tuning(merged);
    }

    float demand_of(sensor_exposure exposure) const {
        double const time = exposure.time;
        double const gain = exposure.gain;
        return std::log2(
            static_cast<float>(std::sqrt(tuning_.k_time * (time * time) + tuning_.k_gain * (gain * gain))));
    }

    void on_exp_curve(exp_curve const& curve) {
        bool const first_curve = curve_.empty();
        curve_.assign(curve);
        float const least_demand = demand_of({curve_.min_exposure_time(), curve_.min_gain()});
        if (std::isfinite(least_demand)) close_threshold_ = least_demand;

        if (!curve.hold) {
            holding_ = false;
        } else if (first_curve) {
            holding_ = restore_f_number();
        } else if (!holding_) {
            holding_ = true;
            held_f_number_ = last_f_number_;
            store_f_number(held_f_number_);
        }
    }

    void update_limits() {
        float const rest = AlgoHelpers::interp(position_, {0, 0.5f, 1}, {range_.open, range_.mid, range_.closed});
        bool const movable = enabled_ && !holding_;
        rest_stops_ = stops_of(enabled_ && holding_ ? held_f_number_ : rest);
        lowest_offset_ = movable ? stops_of(range_.closed) - rest_stops_ : 0;
        highest_offset_ = movable ? stops_of(range_.open) - rest_stops_ : 0;
        control_step(demand_);
    }

    void control_step(float demand) {
        filter_state(demand);

        float offset = 0;
        if (demand_ < close_threshold_) {
            offset = (demand_ - close_threshold_) * tuning_.close_slope;
        } else if (demand_ > tuning_.r_start_open) {
            offset = (demand_ - tuning_.r_start_open) * tuning_.open_slope;
        }
        offset = AlgoHelpers::clipf(offset, lowest_offset_, highest_offset_);

        last_f_number_ = std::pow(2.0f, (offset + rest_stops_) * -0.5f);
        f_number_out_->publish({last_f_number_});
    }

    void filter_state(float demand) {
        float const target = band_low_ < demand && demand < band_high_ ? demand_ : demand;
        float const max_step = static_cast<float>(timer_.get_delta_time()) * tuning_.rate_limit;
        float const step = AlgoHelpers::clipf(target - demand_, -max_step, max_step);
        float const next = demand_ + step * timer_.get_alpha(tuning_.half_time);
        if (std::isfinite(next)) demand_ = next;

        // The band trails the demand, so that only a turn back is ignored.
        if (demand_ < band_low_) {
            band_low_ = demand_;
            band_high_ = demand_ + tuning_.hysteresis;
        } else if (demand_ > band_high_) {
            band_low_ = demand_ - tuning_.hysteresis;
            band_high_ = demand_;
        }
    }

    void store_f_number(float value) {
        try {
            pstore().store(kHoldRecord, {{kHoldKey, value}});
        } catch (std::exception const& error) {
            log_store_failure("Failed to store F-number.", error.what());
        }
    }

    bool restore_f_number() {
        try {
            float const stored = pstore().load(kHoldRecord).getFloat(kHoldKey);
            if (!is_finite_positive(stored)) throw std::runtime_error("The stored F-number is not finite and positive");
            held_f_number_ = stored;
            return true;
        } catch (std::exception const& error) {
            log_store_failure("Failed to retrieve stored F-number.", error.what());
            return false;
        }
    }

    Vestra::InPort<exp_curve>* curve_in_ = make_inport<exp_curve>(*this, "exp_curve_in", true);
    Vestra::InPort<float>* exposure_in_ = make_inport<float>(*this, "exp_log2_in", true);
    Vestra::InPort<f_number_range>* range_in_ = make_inport<f_number_range>(*this, "f_number_range_in", true);
    Vestra::InPort<std::string>* enabled_in_ = make_inport<std::string>(*this, "KIVEL_IrisEnabled", true);
    Vestra::InPort<int>* position_in_ = make_inport<int>(*this, "KIVEL_IrisPosition", true);
    Vestra::InPort<frame_timestamp>* frame_time_in_ = make_inport<frame_timestamp>(*this, "frame_time_in", true);
    Vestra::OutPort<f_number>* f_number_out_ = make_outport<f_number>(*this, "f_number_out");

    bool debug_registered_ = false;  // before the tuning, which announces the block
    Tuning tuning_;
    AlgoHelpers::TimestampTimer timer_{kInfinity};
    ExposureCurve curve_;  ///< the last usable one; empty until then
    f_number_range range_{kInitialFNumber, kInitialFNumber, kInitialFNumber, kInitialFNumber};
    bool enabled_ = true;
    float position_ = 0.5f;  ///< 0 is open, 1 is closed

    bool holding_ = false;
    float held_f_number_ = kInitialFNumber;
    float last_f_number_ = kInitialFNumber;

    float demand_ = std::isfinite(tuning_.r_start_open) ? tuning_.r_start_open : 0;  ///< filtered
    float band_low_ = 0;
    float band_high_ = 0;
    float close_threshold_ = -kInfinity;  ///< the demand below which the iris closes

    float rest_stops_ = 0;
    float lowest_offset_ = 0;  ///< stops from the resting position; positive opens
    float highest_offset_ = 0;
};

}  // namespace

void register_piris_control(Vestra::IRegistry* registry) { registry->register_block<PIrisControl>("PIrisControl"); }
