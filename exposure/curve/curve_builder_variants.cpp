#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "exposure/curve/curve_builder.h"
#include "exposure/curve/exposure_curve.h"
#include "runtime/numeric.h"
#include "runtime/registrars.h"

namespace {

constexpr int kOneFrame = -1;  ///< as a time setting

/// Raises the time to the fast-shutter limit, then time and gain to the frame time (normal light) and on to the
/// longest time (low light). Each of those two stretches has a corner that its priority moves: 0 spends time first,
/// 1 spends gain first.
class LegacyAEExpCurveBuilder final : public AEExpCurveBuilder {
public:
    LegacyAEExpCurveBuilder(std::string name, Vestra::BlockConfiguration const& config)
        : AEExpCurveBuilder(std::move(name), config) {
        process();
    }

private:
    void build_curve(float lowest_gain, float highest_gain) override {
        float const shortest = std::max(min_time_.get_value(), limits().min_exposure_time);
        float const longest = limited(max_time_.get_value(), shortest, limits().max_exposure_time);
        float const frame = limited(limits().frame_time, shortest, longest);
        float const fast = limited(fast_shutter_.get_value(), shortest, frame);
        float const lowlight_gain = limited(lowlight_gain_.get_value(), lowest_gain, highest_gain);
        float const normal_gain = limited(normal_gain_.get_value(), lowest_gain, lowlight_gain);

        add_curve_point(shortest, lowest_gain);
        add_curve_point(fast, lowest_gain);
        add_corner(normal_priority_.get_value(), {frame, limits().min_gain}, {fast, normal_gain});
        add_curve_point(frame, normal_gain);
        add_corner(lowlight_priority_.get_value(), {longest, normal_gain}, {frame, lowlight_gain});
        add_curve_point(longest, highest_gain);
    }

    void add_corner(float priority, sensor_exposure time_first, sensor_exposure gain_first) {
        add_curve_point(AlgoHelpers::remap(priority, 0, 1, time_first.time, gain_first.time),
                        AlgoHelpers::remap(priority, 0, 1, time_first.gain, gain_first.gain));
    }

    KIVELParamTime min_time_{*this, "KIVEL_MinExposureTime", round_cast<int>(limits().min_exposure_time * 1e6f),
                             limits().frame_time};
    KIVELParamTime max_time_{*this, "KIVEL_MaxExposureTime", kOneFrame, limits().frame_time};
    KIVELParamTime fast_shutter_{*this, "KIVEL_MaxFastShutter", 1000, limits().frame_time};
    KIVELParamGain normal_gain_{*this, "KIVEL_MaxAutoGainControlNormal", 50, limits().max_gain};
    KIVELParamGain lowlight_gain_{*this, "KIVEL_MaxAutoGainControlLowlight", 100, limits().max_gain};
    KIVELParam normal_priority_{*this, "KIVEL_ExposurePriorityNormal", 50};
    KIVELParam lowlight_priority_{*this, "KIVEL_ExposurePriorityLowlight", 50};
};

constexpr double kRightAngle = std::numbers::pi / 2;

/// Stops of gain per stop of time; infinite for an angle that is all but right.
float slope_of(float angle) { return angle > 0.999 * kRightAngle ? kInfinity : std::tan(angle); }

/// Where a ray in the plane of log2 time and log2 gain meets the time limit or the gain limit, whichever comes first.
sensor_exposure end_of_ray(sensor_exposure start, float slope, sensor_exposure limit) {
    if (slope == 0) return {limit.time, std::min(start.gain, limit.gain)};

    float const start_time_log2 = std::log2(std::max(start.time, kShortestCurveTime));
    float const start_gain_log2 = std::log2(start.gain);
    float const time_stops = std::log2(std::max(limit.time, kShortestCurveTime)) - start_time_log2;
    float const gain = std::pow(2.0f, start_gain_log2 + time_stops * slope);
    if (gain <= limit.gain) return {limit.time, gain};
    if (slope == kInfinity) return {start.time, limit.gain};

    float const gain_stops = std::log2(limit.gain) - start_gain_log2;
    return {std::pow(2.0f, gain_stops / slope + start_time_log2), limit.gain};
}

/// Raises the time alone at first, then time and gain together along a ray whose angle the priority sets. Before the
/// time grows beyond one frame, the gain can be made to reach a required level.
class LeanAEExpCurveBuilder final : public AEExpCurveBuilder {
public:
    LeanAEExpCurveBuilder(std::string name, Vestra::BlockConfiguration const& config)
        : AEExpCurveBuilder(std::move(name), config), tuning_(config) {
        // This variant runs on the limits as configured: only the settings' scales come from the corrected ones.
        AEExpCurveBuilder::reconfigure(config, {});
        process();
    }

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const& previous) override {
        Tuning const tuning(config);
        AEExpCurveBuilder::reconfigure(config, previous);
        tuning_ = tuning;
    }

private:
    struct Tuning {
        explicit Tuning(Vestra::BlockConfiguration const& config)
            : shortest_time_with_gain(config.getFloat("shortest_time_with_gain")),
              default_angle(config.getFloat("default_angle")) {
            if (default_angle < 0 || default_angle > kRightAngle) {
                throw std::invalid_argument("The default angle must in the range [0, pi/2]");
            }
            max_angle = config.getFloat("max_angle");
            if (!(max_angle > default_angle) || max_angle > kRightAngle) {
                throw std::invalid_argument("The max angle must in the range [default_angle, pi/2]");
            }
            required_gain_before_slow_shutter = config.getFloat("required_gain_before_slow_shutter");
        }

        float shortest_time_with_gain;            ///< seconds
        float default_angle;                      ///< radians, at priority 50
        float max_angle;                          ///< radians, at priority 100
        float required_gain_before_slow_shutter;  ///< 1 or less lets the ray pass the frame time
    };

    void build_curve(float lowest_gain, float highest_gain) override {
        float const shortest = std::max(min_time_.get_value(), limits().min_exposure_time);
        float const longest = std::max(max_time_.get_value(), shortest);
        float const frame = limited(limits().frame_time, shortest, longest);
        float const slope = slope_of(
            AlgoHelpers::interp(priority_.get_value(), {0, 0.5f, 1}, {0, tuning_.default_angle, tuning_.max_angle}));

        sensor_exposure last;
        auto const go_to = [&](sensor_exposure point) {
            add_curve_point(point.time, point.gain);
            last = point;
        };
        go_to({shortest, lowest_gain});
        go_to({std::max(shortest, std::min(longest, tuning_.shortest_time_with_gain)), lowest_gain});
        if (longest > frame && tuning_.required_gain_before_slow_shutter > 1) {
            go_to(end_of_ray(last, slope, {frame, highest_gain}));
            float const required_gain = limited(tuning_.required_gain_before_slow_shutter, lowest_gain, highest_gain);
            if (required_gain > last.gain) go_to({frame, required_gain});
        }
        go_to(end_of_ray(last, slope, {longest, highest_gain}));
        go_to({longest, highest_gain});
    }

    KIVELParamTime max_time_{*this, "KIVEL_MaxExposureTime", kOneFrame, limits().frame_time};
    KIVELParamTime min_time_{*this, "KIVEL_MinExposureTime", kOneFrame, limits().frame_time};
    KIVELParam priority_{*this, "KIVEL_ExposurePriorityNormal", 50};
    Tuning tuning_;
};

}  // namespace

void register_ae_exp_curve_builders(Vestra::IRegistry* registry) {
    registry->register_block<LegacyAEExpCurveBuilder>("AEExpCurveBuilder");
    registry->register_block<LegacyAEExpCurveBuilder>("LegacyAEExpCurveBuilder");
    registry->register_block<LeanAEExpCurveBuilder>("LeanAEExpCurveBuilder");
}
