#pragma once

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "exposure/curve/exposure_curve.h"
#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "types/exposure.h"
#include "vestra/algo_helpers.h"

/// A stored or configured value for the sensor: beyond the range of a float it is infinite, and so refused later.
float to_sensor_float(double value);

/// Turns the wanted exposure (log2 of time times gain) into the time and gain of each of the sensor's exposures,
/// along the exposure curve. A variant says how the exposure is split; the adjustments that every computed exposure
/// goes through, the debug override, holding and the publication are here.
///
/// Nothing that is not finite, and no time or gain that is not positive, reaches the sensor: without a curve of finite
/// points, or with a wanted exposure that is not finite, the block publishes nothing. A computation whose pairs are
/// refused, or that throws, changes neither the discard state nor the motion-limit status, and publishes nothing; only
/// the debug values show what it computed.
class ExposureActuator : public Vestra::Block {
public:
    /// Stores the output for a later instance that starts in hold, unless holding or nothing was ever computed.
    ~ExposureActuator() override;

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const& unused) override;

    bool process() override;

protected:
    /// Which exposure a median compensation is for, by the names of its debug values.
    struct ExposureNames {
        char const* pre_time;
        char const* pre_gain;
        char const* post_time;
        char const* post_gain;
    };
    static constexpr ExposureNames kShortNames{"ae_act_short_pre_median_comp_time", "ae_act_short_pre_median_comp_gain",
                                               "ae_act_short_post_median_comp_time",
                                               "ae_act_short_post_median_comp_gain"};
    static constexpr ExposureNames kLongNames{"ae_act_long_pre_median_comp_time", "ae_act_long_pre_median_comp_gain",
                                              "ae_act_long_post_median_comp_time", "ae_act_long_post_median_comp_gain"};

    /// Publishes `initial`, one pair per exposure, which fixes the number of exposures for good.
    ExposureActuator(std::string name, Vestra::BlockConfiguration const& config,
                     std::vector<sensor_exposure> const& initial);

    /// Writes one pair per exposure, in the published order, from the wanted exposures (long first). Called only
    /// with a curve that has points and finite wanted exposures.
    virtual void compute_exposures(std::vector<float> const& wanted_log2, std::vector<sensor_exposure>& exposures) = 0;

    /// Latches the exposure inputs into `wanted_log2()`; true when a new, finite wanted exposure arrived and nothing
    /// that arrived with it was refused.
    virtual bool read_exposure_inputs() = 0;

    /// Takes over a held record into `exposures`: `times` and `gains` are as long as each other, not empty, and
    /// finite and positive.
    virtual void set_exposures_from_vectors(std::vector<double> const& times, std::vector<double> const& gains,
                                            std::vector<sensor_exposure>& exposures) = 0;

    virtual void publish_discard_short() = 0;

    /// Adapts a copy of each new curve for the long exposure.
    virtual void prepare_long_curve(exp_curve& curve) = 0;

    /// After each `compute_exposures`: whether its pairs go to the sensor. Only then may it change the block's state.
    virtual void conclude_computation(bool taken) = 0;

    /// Moves time into gain or back at equal exposure, so that dark and bright scenes get time scales of their own.
    /// `offset_log2` is the exposure's distance from the one the median was measured with.
    sensor_exposure median_compensate(sensor_exposure exposure, ExposureCurve const& curve, ExposureNames const& names,
                                      float offset_log2);

    /// Makes the time a whole number of flicker intervals where the curve asks for it and the exposure allows it.
    /// The gain does not fall below 1, so the exposure may grow, and it may pass the curve's highest gain. An interval
    /// that is not a positive time gives an exposure that is not a number, which never reaches the sensor.
    sensor_exposure quantize_to_flicker(sensor_exposure exposure, ExposureCurve const& curve) const;

    /// The same, but an exposure that one interval would lift above `longest` (seconds) stays as it is.
    sensor_exposure quantize_to_flicker(sensor_exposure exposure, ExposureCurve const& curve, float longest) const;

    /// Publishes, at most once a second and once the motion limit is known, whether `time` exceeds it; the status
    /// goes out with the pairs, and not at all when they are refused.
    void update_mae_compensation_status(float time);

    ExposureCurve const& curve() const { return curve_; }
    ExposureCurve const& long_curve() const { return long_curve_; }
    std::vector<float>& wanted_log2() { return wanted_log2_; }
    Vestra::InPort<float> const* exposure_in() const { return exposure_in_; }

    bool discard_short_ = false;  ///< the short exposure is not used; always false with one exposure

    struct Tuning {
        explicit Tuning(Vestra::BlockConfiguration const& config);

        // Median compensation: medians (fractions of full scale) and the factors on the time at either end, as log2.
        float log2_time_scale_median_lo;
        float log2_time_scale_median_hi;
        float log2_time_scale_lo;
        float log2_time_scale_hi;
        float median_filter_half_time;  ///< seconds

        bool override_enabled;
        std::array<double, 2> override_times;  ///< seconds; the long (or only) exposure first, whatever the order
        std::array<double, 2> override_gains;
        bool override_drop_short_enabled;
        bool override_drop_short_value;
        bool disable_ef_limit;
        bool disable_median_comp;
    };
    Tuning const& tuning() const { return tuning_; }

    /// For a variant's `reconfigure`, once all of its keys have been read and checked.
    void replace_tuning(Tuning const& tuning);

    /// After the keys' own checks: the sensor takes no time or gain that is not finite and positive, so a key that
    /// goes as it stands into every pair, or into every pair of one discard state, must give one. These throw
    /// `std::invalid_argument` naming the block and the key.
    void check_override(Tuning const& tuning) const;
    [[noreturn]] void refuse(char const* key, char const* requirement) const;

private:
    void on_exp_curve(exp_curve const& received);
    void update_filtered_median(float median);
    void apply_override(std::vector<sensor_exposure>& exposures) const;
    /// Keeps or forgets what the computation of this run left behind.
    void conclude(bool taken, AlgoHelpers::TimestampTimer const& mae_timer_before);
    void publish_output();

    void store_held_exposure();
    bool restore_held_exposure();

    Vestra::InPort<float>* exposure_in_ = make_inport<float>(*this, "exposure_short_log2", true);
    Vestra::InPort<exp_curve>* curve_in_ = make_inport<exp_curve>(*this, "exp_curve_in", true);
    Vestra::InPort<float>* median_in_ = make_inport<float>(*this, "median_in", true);
    Vestra::InPort<frame_timestamp>* frame_time_in_ = make_inport<frame_timestamp>(*this, "frame_time_in", true);
    Vestra::InPort<float>* max_exptime_in_ = make_inport<float>(*this, "mae_max_exptime_in", true);
    Vestra::OutPort<bool>* compensation_status_out_ = make_outport<bool>(*this, "mae_compensation_status_out");
    Vestra::OutPort<sensor_exposure_array>* exposure_out_ =
        make_outport<sensor_exposure_array>(*this, "sensor_exposure_out");

    Tuning tuning_;
    ExposureCurve curve_;             ///< empty until the first curve
    bool curve_usable_ = false;       ///< it has points, all finite, and its gains are positive
    ExposureCurve long_curve_;        ///< the same, prepared for the long exposure
    exp_curve long_source_;           ///< keeps its storage for the next curve
    std::vector<float> wanted_log2_;  ///< one per exposure, the long one first
    AlgoHelpers::TimestampTimer median_timer_{kInfinity};
    float filtered_log2_median_ =
        std::numeric_limits<float>::quiet_NaN();  ///< NaN until the first median: then nothing is compensated
    AlgoHelpers::TimestampTimer mae_timer_{1};
    std::optional<bool> pending_status_;  ///< the motion-limit status of the computation in progress
    frame_timestamp frame_{};             ///< of the run in progress

    bool holding_ = false;
    bool has_published_ = false;                     ///< from `process`; the constructor's publication does not count
    std::vector<sensor_exposure> output_exposures_;  ///< what the sensor was last given, in the published order
    std::vector<sensor_exposure> candidate_;         ///< the next output, until it has been checked
};
