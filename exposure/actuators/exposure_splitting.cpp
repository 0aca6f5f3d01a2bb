// How the wanted exposure becomes the time and gain of one exposure, or of a long and a short one.

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

#include "exposure/actuators/exposure_actuator.h"
#include "runtime/numeric.h"
#include "runtime/registrars.h"
#include "runtime/short_table.h"
#include "vestra/debug_data.h"

namespace {

/// 1/120 s at unity gain, until the first computation.
constexpr sensor_exposure kInitialExposure{1.0f / 120, 1.0f};

/// `exposure_log2` within the exposures that `curve` reaches.
float within_curve(float exposure_log2, ExposureCurve const& curve) {
    float const lowest = precise_log2(curve.min_exposure());
    float const highest = precise_log2(curve.max_exposure());
    if (exposure_log2 < lowest) return lowest;
    if (exposure_log2 > highest) return highest;
    return exposure_log2;
}

/// Follows the curve with one exposure.
class SingleExposureActuator final : public ExposureActuator {
public:
    SingleExposureActuator(std::string name, Vestra::BlockConfiguration const& config)
        : ExposureActuator(std::move(name), config, {kInitialExposure}) {
        check_override(tuning());
        DebugData& debug = debug_data();
        debug.set("dual_exposure", false);
        for (char const* withdrawn : {"exposure1", "exposure1_time", "exposure1_gain"}) debug.erase(withdrawn);
    }

private:
    void compute_exposures(std::vector<float> const& wanted_log2, std::vector<sensor_exposure>& exposures) override {
        sensor_exposure exposure = curve().lookup(wanted_log2[0]);
        update_mae_compensation_status(exposure.time);
        debug_data().set("ae_act_short_exp_in", std::exp2(wanted_log2[0]));
        exposure = median_compensate(exposure, curve(), kShortNames, 0);
        exposure = quantize_to_flicker(exposure, curve());
        debug_data().set("ae_act_short_exp_out", exposure.exposure());
        exposures[0] = exposure;
    }

    bool read_exposure_inputs() override {
        float const* wanted = fresh(exposure_in());
        if (!wanted || !std::isfinite(*wanted)) return false;
        wanted_log2()[0] = *wanted;
        return true;
    }

    void set_exposures_from_vectors(std::vector<double> const& times, std::vector<double> const& gains,
                                    std::vector<sensor_exposure>& exposures) override {
        exposures[0] = {to_sensor_float(times.back()), to_sensor_float(gains.back())};
    }

    void publish_discard_short() override {}
    void prepare_long_curve(exp_curve&) override {}
    void conclude_computation(bool) override {}
};

/// Follows the curve with a short exposure and a long one, the exposure factor apart. When the short exposure can no
/// longer follow the wanted exposure within its limits it is discarded, and the long one carries on alone; a variant
/// says what the sensor's two exposures are then.
class DoubleExposureActuator : public ExposureActuator {
public:
    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        Tuning const common(config);
        TwoExposureTuning const own(config, frame_time_share_);
        check_pairs_possible(common, own);
        replace_tuning(common);
        two_tuning_ = own;
    }

protected:
    using Places = std::pair<sensor_exposure, sensor_exposure>;  // short, long

    /// `frame_time_share` of the configured frame time limits the long exposure. `splits_with_min_time_short`: the
    /// variant's split of a discarded short exposure gives it at least "min_time_short".
    DoubleExposureActuator(std::string name, Vestra::BlockConfiguration const& config, float frame_time_share,
                           bool splits_with_min_time_short)
        : ExposureActuator(std::move(name), config, {kInitialExposure, kInitialExposure}),
          frame_time_share_(frame_time_share),
          splits_with_min_time_short_(splits_with_min_time_short),
          two_tuning_(config, frame_time_share) {
        check_pairs_possible(tuning(), two_tuning_);
        debug_data().set("dual_exposure", true);
    }

    /// The two exposures for a discarded short one: the short exposure's place first.
    virtual Places split_exposure(sensor_exposure exposure) const = 0;

    float frame_time() const { return two_tuning_.frame_time; }
    float min_time_short() const { return two_tuning_.min_time_short; }

private:
    struct TwoExposureTuning {
        TwoExposureTuning(Vestra::BlockConfiguration const& config, float frame_time_share);

        float max_total_short_gain;  ///< of the short gain times the exposure factor
        float hysteresis_log2;       ///< how far below the threshold the short exposure is taken back; >= 0
        float drop_margin_log2;      ///< how far below the threshold the long exposure starts to join it; > 0
        bool swap_exposures;         ///< publish the short exposure first
        float max_time_short;        ///< seconds
        float min_time_short;        ///< seconds, of a discarded short exposure
        float max_gain_short;
        float min_gain_long;
        float frame_time;          ///< seconds: the longest long exposure
        float log2_drop_gain;      ///< the short gain's limit
        float log2_drop_exposure;  ///< the short exposure's limit
    };

    /// A new discard state, and whether to publish it, once the pairs computed with it go to the sensor.
    struct DiscardDecision {
        bool discard;
        bool publish;
    };

    /// After the keys' own checks.
    void check_pairs_possible(Tuning const& common, TwoExposureTuning const& own) const;

    void compute_exposures(std::vector<float> const& wanted_log2, std::vector<sensor_exposure>& exposures) override;
    void conclude_computation(bool taken) override;
    float discard_threshold() const;
    DiscardDecision decide_discard(float short_log2, float threshold) const;
    Places both_exposures(float short_log2, float long_log2, float threshold);
    Places long_exposure_alone(float long_log2);
    /// The debug values of the two published pairs.
    void show(sensor_exposure const& second, sensor_exposure const& first) const;
    void publish_discard(bool discard);

    bool read_exposure_inputs() override;

    void set_exposures_from_vectors(std::vector<double> const& times, std::vector<double> const& gains,
                                    std::vector<sensor_exposure>& exposures) override {
        std::size_t const last = times.size() - 1;
        std::size_t const first = last > 0 ? last - 1 : 0;
        exposures[0] = {to_sensor_float(times[first]), to_sensor_float(gains[first])};
        exposures[1] = {to_sensor_float(times[last]), to_sensor_float(gains[last])};
    }

    void publish_discard_short() override { publish_discard(discard_short_); }

    void prepare_long_curve(exp_curve& curve) override {
        for (float& gain : curve.gains) {
            if (!(gain > two_tuning_.min_gain_long)) gain = two_tuning_.min_gain_long;
        }
    }

    float frame_time_share_;
    bool splits_with_min_time_short_;
    TwoExposureTuning two_tuning_;
    float ef_log2_ = 1;  ///< log2 of the long exposure over the short one; not negative
    Vestra::InPort<float>* ef_in_ = make_inport<float>(*this, "ef_log2_in", true);
    Vestra::OutPort<bool>* discard_out_ = make_outport<bool>(*this, "discard_short_out");
    bool discard_published_ = false;          ///< readers wait for a first state before they pause
    std::optional<DiscardDecision> decided_;  ///< by the computation in progress
    ShortTable join_;                         ///< of the long exposure to the short one near the threshold
};

DoubleExposureActuator::TwoExposureTuning::TwoExposureTuning(Vestra::BlockConfiguration const& config,
                                                             float frame_time_share)
    : max_total_short_gain(config.getFloat("max_total_short_gain")) {
    float const hysteresis = config.getFloat("discard_short_hysteresis");
    float const margin = config.getFloat("drop_short_margin");
    swap_exposures = config.getBool("swap_exposures");
    if (hysteresis < 1.0f) throw std::invalid_argument("discard_short_hysteresis should be >=1.0");
    hysteresis_log2 = std::log2(hysteresis);
    if (margin <= 0 || margin >= 1) throw std::invalid_argument("drop_short_margin should be >0.0 and <1.0");
    drop_margin_log2 = -std::log2(margin);

    max_time_short = config.getFloat("max_time_short");
    min_time_short = config.getFloat("min_time_short");
    max_gain_short = config.getFloat("max_gain_short");
    min_gain_long = config.getFloat("min_gain_long");
    frame_time = config.getFloat("frame_time") * frame_time_share;
    float const drop_gain_limit = config.getFloat("drop_short_gain_limit");
    float const drop_time_limit = config.getFloat("drop_short_time_limit");
    if (drop_gain_limit < 1) throw std::invalid_argument("drop_short_gain_limit must be >= 1");
    log2_drop_gain = std::log2(std::min(max_gain_short, drop_gain_limit));
    log2_drop_exposure = std::log2(std::min(max_time_short, drop_time_limit)) + log2_drop_gain;
}

void DoubleExposureActuator::check_pairs_possible(Tuning const& common, TwoExposureTuning const& own) const {
    check_override(common);
    // While both exposures are in use, a limit of 0 holds the long one at the curve's start, below the short one.
    // Below 0, NaN and infinity set no bound on the factor: the limit is off, as tunings may write "no limit".
    if (!common.disable_ef_limit && own.max_total_short_gain == 0) refuse("max_total_short_gain", "other than 0");
    // Of its own accord the block discards a short exposure that can take no time; by force it cuts it to none.
    bool const kept_by_force =
        !common.override_enabled && common.override_drop_short_enabled && !common.override_drop_short_value;
    if (kept_by_force && !(own.max_time_short > 0)) {
        refuse("max_time_short", "above 0 while the short exposure is kept by force");
    }
    if (splits_with_min_time_short_ && !is_finite_positive(own.min_time_short)) {
        refuse("min_time_short", "finite and above 0");
    }
    // Every gain of the long curve up to this one becomes it; below 0 it changes none.
    if (!(own.min_gain_long < kInfinity)) refuse("min_gain_long", "a number below infinity");
}

bool DoubleExposureActuator::read_exposure_inputs() {
    bool arrived = false;
    bool refused = false;
    if (float const* wanted = fresh(exposure_in())) {
        arrived = std::isfinite(*wanted);
        if (arrived) wanted_log2()[1] = *wanted;
        refused = !arrived;
    }
    if (float const* factor = fresh(ef_in_)) {
        if (std::isfinite(*factor)) {
            ef_log2_ = *factor < 0 ? 0 : *factor;
        } else {
            refused = true;
        }
    }
    wanted_log2()[0] = wanted_log2()[1] + ef_log2_;
    return arrived && !refused;
}

void DoubleExposureActuator::compute_exposures(std::vector<float> const& wanted_log2,
                                               std::vector<sensor_exposure>& exposures) {
    float const threshold = discard_threshold();
    float const short_log2 = within_curve(wanted_log2[1], curve());
    decided_ = decide_discard(short_log2, threshold);
    bool const discard = decided_->discard;

    DebugData& debug = debug_data();
    debug.set("discard_short", discard);
    debug.set("ae_act_short_exp_in", std::exp2(wanted_log2[1]));
    debug.set("ae_act_long_exp_in", std::exp2(wanted_log2[0]));
    debug.set("ae_act_ef_in", std::exp2(wanted_log2[0] - wanted_log2[1]));

    Places const places =
        discard ? long_exposure_alone(wanted_log2[0]) : both_exposures(short_log2, wanted_log2[0], threshold);

    bool const swap = two_tuning_.swap_exposures;
    exposures[0] = swap ? places.first : places.second;
    exposures[1] = swap ? places.second : places.first;
    // Named after the usual order: with swapped exposures "short" shows the second published pair, the long one.
    show(exposures[1], exposures[0]);
}

/// The highest exposure that the short exposure can follow on the curve.
float DoubleExposureActuator::discard_threshold() const {
    TwoExposureTuning const& tuning = two_tuning_;
    ExposureCurve const& on = curve();
    if (tuning.max_time_short < on.min_exposure_time() || tuning.max_gain_short < on.min_gain() ||
        tuning.max_time_short * tuning.max_gain_short < on.min_exposure()) {
        return -kInfinity;  // it cannot even reach the start of the curve
    }
    float const at_gain_limit = AlgoHelpers::interp(tuning.log2_drop_gain, on.log2_gains(), on.log2_exposures());
    return std::min(at_gain_limit, tuning.log2_drop_exposure);
}

DoubleExposureActuator::DiscardDecision DoubleExposureActuator::decide_discard(float short_log2,
                                                                               float threshold) const {
    DiscardDecision decision{discard_short_, false};
    if (!decision.discard && short_log2 > threshold) {
        decision = {true, true};
    } else if (decision.discard && short_log2 < threshold - two_tuning_.hysteresis_log2) {
        decision = {false, true};
    }

    Tuning const& common = tuning();
    if ((common.override_enabled || common.override_drop_short_enabled) &&
        common.override_drop_short_value != decision.discard) {
        decision = {common.override_drop_short_value, true};
    }

    // Readers of the state wait for a first one, also in a scene that never discards.
    if (!discard_published_) decision.publish = true;
    return decision;
}

void DoubleExposureActuator::conclude_computation(bool taken) {
    if (taken && decided_) {
        discard_short_ = decided_->discard;
        if (decided_->publish) publish_discard(discard_short_);
    }
    decided_.reset();
}

DoubleExposureActuator::Places DoubleExposureActuator::both_exposures(float short_log2, float long_log2,
                                                                      float threshold) {
    TwoExposureTuning const& own = two_tuning_;

    sensor_exposure short_place = median_compensate(curve().lookup(short_log2), curve(), kShortNames, 0);
    if (short_place.time > own.max_time_short) short_place.set_time_keep_exposure(own.max_time_short);

    // The long exposure exceeds the short one at most by the factor that takes the short gain to its limit.
    float const factor_limit = short_log2 + std::log2(own.max_total_short_gain / short_place.gain);
    float const limited = tuning().disable_ef_limit || !(factor_limit < long_log2) ? long_log2 : factor_limit;

    // Near the threshold the long exposure joins the short one, so that it carries on smoothly alone once the short
    // one is discarded.
    float const blended =
        join_.interp(short_log2, {threshold - own.drop_margin_log2, threshold}, {limited, short_log2});
    debug_data().set("ae_act_long_post_discard_short_blend", std::exp2(blended));

    sensor_exposure long_place = long_curve().lookup(blended);
    update_mae_compensation_status(long_place.time);
    long_place = median_compensate(long_place, long_curve(), kLongNames, blended - short_log2);

    float const longest = own.frame_time > short_place.time ? own.frame_time : short_place.time;
    if (long_place.time > longest) long_place.set_time_keep_exposure(longest);
    if (long_place.time < short_place.time) short_place.set_time_keep_exposure(long_place.time);

    // An exposure shorter than one flicker interval would be lifted to a whole one: not beyond the limits just
    // applied, and the short time not beyond the long one.
    long_place = quantize_to_flicker(long_place, long_curve(), longest);
    short_place = quantize_to_flicker(short_place, curve(), std::min(own.max_time_short, long_place.time));
    return {short_place, long_place};
}

DoubleExposureActuator::Places DoubleExposureActuator::long_exposure_alone(float long_log2) {
    sensor_exposure exposure = long_curve().lookup(within_curve(long_log2, long_curve()));
    exposure = median_compensate(exposure, long_curve(), kLongNames, 0);
    return split_exposure(quantize_to_flicker(exposure, long_curve()));
}

void DoubleExposureActuator::show(sensor_exposure const& second, sensor_exposure const& first) const {
    DebugData& debug = debug_data();
    debug.set("ae_act_short_exp_out", second.exposure());
    debug.set("ae_act_short_time_out", second.time);
    debug.set("ae_act_short_gain_out", second.gain);
    debug.set("ae_act_long_exp_out", first.exposure());
    debug.set("ae_act_long_time_out", first.time);
    debug.set("ae_act_long_gain_out", first.gain);
    debug.set("ae_act_ef_out", first.exposure() / second.exposure());
}

void DoubleExposureActuator::publish_discard(bool discard) {
    discard_short_ = discard;
    discard_out_->publish(discard);
    discard_published_ = true;
}

/// A sensor that takes its two exposures one after the other within a frame: each has half the frame time.
class DualExposureActuator final : public DoubleExposureActuator {
public:
    DualExposureActuator(std::string name, Vestra::BlockConfiguration const& config)
        : DoubleExposureActuator(std::move(name), config, 0.5f, true) {}

private:
    /// Spreads the time over both exposures: the long one first up to its frame time, the short one the rest; from
    /// twice that on, half each.
    Places split_exposure(sensor_exposure exposure) const override {
        float const time = exposure.time;
        if (time >= 2 * frame_time()) return {{time / 2, exposure.gain}, {time / 2, exposure.gain}};
        float const first = std::min(time, frame_time());
        float const rest = std::max(time - first, min_time_short());
        return {{rest, exposure.gain}, {first, exposure.gain}};
    }
};

/// A sensor with overlapping exposures: a discarded short one is kept as short as it can be.
class DOLExposureActuator final : public DoubleExposureActuator {
public:
    DOLExposureActuator(std::string name, Vestra::BlockConfiguration const& config)
        : DoubleExposureActuator(std::move(name), config, 1, true) {}

private:
    Places split_exposure(sensor_exposure exposure) const override {
        return {{min_time_short(), exposure.gain}, exposure};
    }
};

/// A sensor whose two exposures start together: a discarded short one simply repeats the long one.
class SimultaneousExposureActuator final : public DoubleExposureActuator {
public:
    SimultaneousExposureActuator(std::string name, Vestra::BlockConfiguration const& config)
        : DoubleExposureActuator(std::move(name), config, 1, false) {}

private:
    Places split_exposure(sensor_exposure exposure) const override { return {exposure, exposure}; }
};

}  // namespace

void register_exposure_actuators(Vestra::IRegistry* registry) {
    registry->register_block<SingleExposureActuator>("SingleExposureActuator");
    registry->register_block<DualExposureActuator>("DualExposureActuator");
    registry->register_block<DOLExposureActuator>("DOLExposureActuator");
    registry->register_block<SimultaneousExposureActuator>("SimultaneousExposureActuator");
}
