#pragma once

#include <string>

#include "runtime/ports.h"
#include "types/exposure.h"

/// What a choice of "KIVEL_Exposure" asks of the curve.
struct FlickerMode {
    bool hold = false;
    bool flicker_free = false;     ///< no time is shorter than the flicker interval
    bool flicker_reduced = false;  ///< whole flicker intervals only where the light allows them
    float frequency = 0;           ///< Hz of the mains
};

/// Turns the user's exposure settings into the exposure curve. A variant chooses the points; the limits, the flicker
/// mode and manual shutter and gain are applied here.
class AEExpCurveBuilder : public Vestra::Block {
public:
    bool process() final;

    /// Takes effect at the next run. The limits are not validated again, and the settings keep their scales.
    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const& previous) override;

    /// Logs the published curve as a trace.
    void print_curve(std::string const& header) const;

protected:
    /// An integer setting, which stays in force until the next one arrives and does not start the block.
    /// This class reads it as a percentage, giving 0..1.
    class KIVELParam {
    public:
        KIVELParam(Vestra::Block& block, std::string const& name, int initial);
        virtual ~KIVELParam() = default;

        float get_value();

    private:
        virtual float convert(int setting) const;

        Vestra::InPort<int>* port_;
        int value_;
    };

    /// Microseconds, or so many `unit`s when negative; gives seconds.
    class KIVELParamTime final : public KIVELParam {
    public:
        KIVELParamTime(Vestra::Block& block, std::string const& name, int initial, float unit)
            : KIVELParam(block, name, initial), unit_(unit) {}

    private:
        float convert(int setting) const override;

        float unit_;
    };

    /// A percentage of `max_gain` in decibels; gives a linear gain.
    class KIVELParamGain final : public KIVELParam {
    public:
        KIVELParamGain(Vestra::Block& block, std::string const& name, int initial, float max_gain)
            : KIVELParam(block, name, initial), max_gain_(max_gain) {}

    private:
        float convert(int setting) const override;

        float max_gain_;
    };

    /// The configured limits: linear gains, and times in seconds.
    struct Limits {
        explicit Limits(Vestra::BlockConfiguration const& config);

        float min_gain;
        float max_gain;         ///< of the automatic curve, and what a gain setting of 100 means
        float sensor_max_gain;  ///< of manual gain and of the user's maximum
        float min_exposure_time;
        float max_exposure_time;
        float frame_time;
    };

    /// A variant's constructor ends with `process`, so that a first curve is published.
    AEExpCurveBuilder(std::string name, Vestra::BlockConfiguration const& config);

    /// Adds the points through `add_curve_point`, given the user's range of gains.
    virtual void build_curve(float lowest_gain, float highest_gain) = 0;

    /// Appends a point, moved within the limits and so that neither time nor gain falls. When the flicker mode leaves
    /// no time to choose from, nothing is added.
    void add_curve_point(float time, float gain);

    Limits const& limits() const { return limits_; }

    /// Unlike `std::clamp`, this allows `lo > hi`: the lower limit is tested first.
    static float limited(float value, float lo, float hi) { return value < lo ? lo : value > hi ? hi : value; }

private:
    static Limits validate_curve_limits(Limits limits);

    void select_flicker_mode(std::string const& name);
    void apply_manual_settings();
    exposure_info summary() const;

    Vestra::InPort<std::string>* mode_in_ = make_inport<std::string>(*this, "KIVEL_Exposure", true);
    Vestra::InPort<std::string>* shutter_control_ = make_inport<std::string>(*this, "KIVEL_ManualShutterControl", true);
    Vestra::InPort<std::string>* gain_control_ = make_inport<std::string>(*this, "KIVEL_ManualGainControl", true);
    Vestra::OutPort<exp_curve>* curve_out_ = make_outport<exp_curve>(*this, "exp_curve_out");
    Vestra::OutPort<exposure_info>* info_out_ = make_outport<exposure_info>(*this, "exposure_info_out");
    Vestra::OutPort<float>* max_gain_out_ = make_outport<float>(*this, "max_gain_out");

    Limits limits_;
    FlickerMode flicker_mode_;

    KIVELParamTime manual_shutter_{*this, "KIVEL_ManualShutter", 33333, limits_.frame_time};
    KIVELParamGain manual_gain_{*this, "KIVEL_ManualGain", 100, limits_.max_gain};
    KIVELParamGain user_max_gain_{*this, "KIVEL_MaxGain", 100, limits_.max_gain};
    KIVELParamGain user_min_gain_{*this, "KIVEL_MinGain", 0, limits_.max_gain};
};
