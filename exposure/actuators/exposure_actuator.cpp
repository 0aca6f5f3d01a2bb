/*
 * Runs the steps that the exposure variants share, once per new frame. Curve and median are taken
 * in first, then the variant reads the wanted exposures and computes pairs into a candidate, which
 * the debug override may replace. Only if every pair is finite and positive does the candidate
 * become the output and get published; otherwise the motion-limit timer and pending status are
 * rolled back and the variant is told. During a hold the computation is skipped and the last
 * output is sent again. The helpers for median compensation and flicker serve the variant's
 * computation.
 */
#include "exposure/actuators/exposure_actuator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "runtime/debug_announcement.h"
#include "runtime/numeric.h"
#include "vestra/debug_data.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool is_for_sensor(sensor_exposure const& exposure) {
    return is_finite_positive(exposure.time) && is_finite_positive(exposure.gain);
}

/// A curve may start at time 0, but a gain of 0 has no logarithm to walk along.
bool is_usable(ExposureCurve const& curve) {
    auto const is_time = [](float time) { return std::isfinite(time) && time >= 0; };
    // The emptiness test is needed because all_of is true for an empty range.
    return !curve.empty() && std::ranges::all_of(curve.times(), is_time) &&
           std::ranges::all_of(curve.gains(), is_finite_positive<float>);
}

}  // namespace

// Medians and scales are kept as log2, so a time factor of 0.5 is held as -1 and median_compensate
// can interpolate between exponents.
ExposureActuator::Tuning::Tuning(Vestra::BlockConfiguration const& config)
    : log2_time_scale_median_lo(std::log2(config.getFloat("time_scale_median_lo"))),
      log2_time_scale_median_hi(std::log2(config.getFloat("time_scale_median_hi"))),
      log2_time_scale_lo(std::log2(config.getFloat("time_scale_lo"))),
      log2_time_scale_hi(std::log2(config.getFloat("time_scale_hi"))),
      median_filter_half_time(config.getFloat("median_filter_half_time")),
      override_enabled(config.getBool("debug.override_enabled", false)),
      override_times{config.getDouble("debug.override_time_long", 0.001),
                     config.getDouble("debug.override_time_short", 0.001)},
      override_gains{config.getDouble("debug.override_gain_long", 1.0),
                     config.getDouble("debug.override_gain_short", 1.0)},
      override_drop_short_enabled(config.getBool("debug.override_drop_short_enabled", false)),
      override_drop_short_value(config.getBool("debug.override_drop_short_value", false)),
      disable_ef_limit(config.getBool("debug.disable_ef_limit")),
      disable_median_comp(config.getBool("debug.disable_median_comp")) {}

ExposureActuator::ExposureActuator(std::string name, Vestra::BlockConfiguration const& config,
                                   std::vector<sensor_exposure> const& initial)
    : Block(std::move(name), config),
      tuning_(announced(*this, config)),
      output_exposures_(initial),
      candidate_(initial) {
    // A pair of 0.01 s at gain 2 gives log2(0.02), about -5.64.
    for (sensor_exposure const& exposure : initial) wanted_log2_.push_back(std::log2(exposure.exposure()));
    publish_output();
}

// The new tuning is built and checked before it is assigned, so a key that throws leaves the old
// one in force.
void ExposureActuator::reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) {
    Tuning const tuning(config);
    check_override(tuning);
    tuning_ = tuning;
}

void ExposureActuator::replace_tuning(Tuning const& tuning) { tuning_ = tuning; }

void ExposureActuator::check_override(Tuning const& tuning) const {
    if (!tuning.override_enabled) return;  // the values wait unused
    // The long (or only) exposure first; a single exposure has no use for the short values.
    static constexpr std::array<char const*, 2> kTimes{"debug.override_time_long", "debug.override_time_short"};
    static constexpr std::array<char const*, 2> kGains{"debug.override_gain_long", "debug.override_gain_short"};
    std::size_t const pairs = std::min(output_exposures_.size(), kTimes.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        // Checked after narrowing, as the sensor would get it: 1e-60 turns into 0 and 1e39 into
        // infinity, and both are refused.
        if (!is_finite_positive(to_sensor_float(tuning.override_times[i]))) refuse(kTimes[i], "finite and above 0");
    }
    for (std::size_t i = 0; i < pairs; ++i) {
        if (!is_finite_positive(to_sensor_float(tuning.override_gains[i]))) refuse(kGains[i], "finite and above 0");
    }
}

void ExposureActuator::refuse(char const* key, char const* requirement) const {
    throw std::invalid_argument(get_name() + ": " + key + " must be " + requirement);
}

bool ExposureActuator::process() {
    // Comes before the frame check, so a curve arriving on a run without a new frame still counts.
    if (exp_curve const* received = fresh(curve_in_)) on_exp_curve(*received);

    frame_timestamp const* frame = fresh(frame_time_in_);
    if (!frame) return true;
    frame_ = *frame;
    if (float const* median = median_in_->data(); median && tick(median_timer_, *frame)) {
        update_filtered_median(*median);
    }

    // The inputs are read first, so they are latched even while the curve is unusable.
    if (!read_exposure_inputs() || !curve_usable_ || !all_finite(wanted_log2_)) return true;

    // Starting from the last output is what makes a hold work: with the computation skipped, the
    // candidate already contains the held pairs.
    std::ranges::copy(output_exposures_, candidate_.begin());
    // The computation may tick this timer through update_mae_compensation_status, so its earlier
    // state is kept for a refused run.
    AlgoHelpers::TimestampTimer const mae_timer_before = mae_timer_;
    try {
        if (!holding_) compute_exposures(wanted_log2_, candidate_);
        if (tuning_.override_enabled) apply_override(candidate_);
    } catch (...) {
        conclude(false, mae_timer_before);
        throw;
    }
    // One bad pair refuses them all, and overridden pairs are judged like computed ones.
    bool const taken = std::ranges::all_of(candidate_, is_for_sensor);
    conclude(taken, mae_timer_before);
    if (!taken) return true;

    std::ranges::copy(candidate_, output_exposures_.begin());
    publish_output();
    has_published_ = true;
    return true;
}

void ExposureActuator::conclude(bool taken, AlgoHelpers::TimestampTimer const& mae_timer_before) {
    if (holding_) return;  // nothing was computed
    // Without this, a refused run would use up the tick and delay the next status.
    if (!taken) mae_timer_ = mae_timer_before;
    if (taken && pending_status_) compensation_status_out_->publish(*pending_status_);
    pending_status_.reset();
    conclude_computation(taken);
}

void ExposureActuator::on_exp_curve(exp_curve const& received) {
    curve_.assign(received);  // refuses a curve with more times than gains, or fewer, before anything changes
    long_source_ = received;
    prepare_long_curve(long_source_);
    long_curve_.assign(long_source_);
    curve_usable_ = is_usable(curve_);

    // Only the change into hold stores or restores; later hold curves leave the held pairs alone.
    // If nothing can be restored, the block goes on computing.
    if (!curve_.hold()) {
        holding_ = false;
    } else if (!holding_) {
        // A block that has computed nothing yet, typically one re-created during a hold, holds what was stored.
        if (has_published_) {
            store_held_exposure();
            holding_ = true;
        } else {
            holding_ = restore_held_exposure();
        }
    }
}

void ExposureActuator::update_filtered_median(float median) {
    if (!(median >= 0) || !std::isfinite(median)) return;

    // A median of 0 has a log2 of minus infinity, which the clip turns into the lower bound.
    float filtered =
        AlgoHelpers::clipf(std::log2(median), tuning_.log2_time_scale_median_lo, tuning_.log2_time_scale_median_hi);
    if (!std::isnan(filtered_log2_median_)) {
        float const alpha = median_timer_.get_alpha(tuning_.median_filter_half_time);
        // With alpha 0.25, an old value of -4 and a new one of -2 give -3.5; the first median is
        // taken unfiltered.
        filtered = filtered * alpha + (1 - alpha) * filtered_log2_median_;
    }
    if (std::isfinite(filtered)) filtered_log2_median_ = filtered;
}

sensor_exposure ExposureActuator::median_compensate(sensor_exposure exposure, ExposureCurve const& curve,
                                                    ExposureNames const& names, float offset_log2) {
    if (std::isnan(filtered_log2_median_) || tuning_.disable_median_comp) return exposure;

    DebugData& debug = debug_data();
    debug.set(names.pre_time, exposure.time);
    debug.set(names.pre_gain, exposure.gain);

    float const lo = tuning_.log2_time_scale_median_lo;
    float const hi = tuning_.log2_time_scale_median_hi;
    // Clipped again after the offset, so the time factor stays between its two configured ends.
    float const median_log2 = AlgoHelpers::clipf(offset_log2 + filtered_log2_median_, lo, hi);
    float const scale =
        std::pow(2.0f, AlgoHelpers::remap(median_log2, lo, hi, tuning_.log2_time_scale_lo, tuning_.log2_time_scale_hi));

    // Product 0.04 with a scaled time of 0.01 s asks for gain 4. If the curve allows only 3, the
    // time is worked out again as 0.04 / 3, about 0.0133 s, which keeps the product; it is lost
    // only when time and gain both meet a limit.
    float const product = exposure.exposure();
    float const scaled_time =
        AlgoHelpers::clipf(exposure.time * scale, curve.min_exposure_time(), curve.max_exposure_time());
    float const gain = AlgoHelpers::clipf(product / scaled_time, curve.min_gain(), curve.max_gain());
    float const time = AlgoHelpers::clipf(product / gain, curve.min_exposure_time(), curve.max_exposure_time());

    debug.set(names.post_time, time);
    debug.set(names.post_gain, gain);
    return {time, gain};
}

sensor_exposure ExposureActuator::quantize_to_flicker(sensor_exposure exposure, ExposureCurve const& curve) const {
    if (!curve.suppress_flicker()) return exposure;

    float const product = exposure.exposure();
    float const interval = curve.flicker_interval();
    // The NaN pair fails the check in process, so the whole output is refused.
    if (!is_finite_positive(interval)) return {kNaN, kNaN};
    if (product / curve.min_gain() < interval) return exposure;  // shorter than one interval even at the least gain

    // With an interval of 0.01 s, 0.025 s at gain 2 becomes 0.02 s at gain 2.5. A time of 0.004 s
    // at gain 4 has no whole interval, so it is raised to one: 0.01 s at gain 1.6.
    float intervals = std::floor(exposure.time / interval);
    if (!(intervals >= 1)) intervals = 1;
    float const time = intervals * interval;
    // The floor of 1 can brighten the result: product 0.008 with a least gain of 0.5 gets 0.01 s
    // at gain 1, not 0.8.
    return {time, std::max(product / time, 1.0f)};
}

sensor_exposure ExposureActuator::quantize_to_flicker(sensor_exposure exposure, ExposureCurve const& curve,
                                                      float longest) const {
    sensor_exposure const quantized = quantize_to_flicker(exposure, curve);
    // A NaN time compares false and is passed on, so a bad interval is still refused rather than
    // hidden by the original pair.
    return quantized.time > longest ? exposure : quantized;
}

void ExposureActuator::update_mae_compensation_status(float time) {
    if (!tick(mae_timer_, frame_)) return;
    if (float const* limit = max_exptime_in_->data()) {
        // Only recorded here; conclude publishes it if the pairs are taken. The margin of a
        // microsecond keeps rounding from counting as an excess: against a limit of 0.01 s,
        // 0.0100005 s does not exceed it.
        pending_status_ = static_cast<double>(time) > static_cast<double>(*limit) + 0.000001;
    }
}

float to_sensor_float(double value) {
    // Converting a finite double beyond float range is undefined in C++, so infinity is chosen by
    // hand; NaN and infinities pass through the cast.
    if (std::isfinite(value) && std::abs(value) > FLT_MAX) return value > 0 ? kInfinity : -kInfinity;
    return static_cast<float>(value);
}

void ExposureActuator::apply_override(std::vector<sensor_exposure>& exposures) const {
    // Exposures beyond the override pairs keep their computed values.
    for (std::size_t i = 0; i < exposures.size() && i < tuning_.override_times.size(); ++i) {
        exposures[i] = {to_sensor_float(tuning_.override_times[i]), to_sensor_float(tuning_.override_gains[i])};
    }
}

// Reads the accepted pairs, so process must copy the candidate over before calling this.
void ExposureActuator::publish_output() { exposure_out_->publish(sensor_exposure_array::of(output_exposures_)); }
