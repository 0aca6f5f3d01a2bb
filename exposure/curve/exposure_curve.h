#pragma once

#include <iosfwd>
#include <utility>
#include <vector>

#include "types/exposure.h"

/// Seconds. A curve may start at time 0, which has no logarithm: shorter times count as this one.
inline constexpr float kShortestCurveTime = 1e-9f;

/// An `exp_curve` prepared for queries. Between its points it runs straight in the plane of log2 time and log2 gain.
class ExposureCurve {
public:
    ExposureCurve() = default;

    /// Throws `std::runtime_error` when the curve has not as many gains as times.
    explicit ExposureCurve(exp_curve const& curve) { assign(curve); }

    /// The same, reusing this curve's storage. A curve that is refused changes nothing.
    void assign(exp_curve const& curve);

    /// The check of `assign` alone: throws `std::runtime_error` when the curve has not as many gains as times.
    static void check_lengths(exp_curve const& curve);

    bool empty() const { return gains_.empty(); }
    bool suppress_flicker() const { return suppress_flicker_; }
    bool hold() const { return hold_; }
    float flicker_frequency() const { return flicker_frequency_; }

    // The first and the last point. These throw `std::runtime_error` on an empty curve.
    float min_exposure_time() const;
    float max_exposure_time() const;
    float min_gain() const;
    float max_gain() const;
    float min_exposure() const;
    float max_exposure() const;

    /// The time and gain for a wanted exposure; beyond an end, that end. Throws `std::runtime_error` on an empty curve.
    sensor_exposure lookup(float exposure_log2) const;
    std::pair<float, float> interpolate(float exposure_log2) const;

    bool has_flicker_frequency() const;

    /// Throws `std::runtime_error` without a flicker frequency.
    void check_flicker_frequency() const;

    /// Seconds between two peaks of the light: not a number for a frequency that is not one, negative for a negative
    /// one. Throws `std::runtime_error` without a flicker frequency.
    float flicker_interval() const;

    std::vector<float> const& times() const { return times_; }
    std::vector<float> const& gains() const { return gains_; }
    std::vector<float> const& exposures() const { return exposures_; }
    std::vector<float> const& log2_times() const { return log2_times_; }
    std::vector<float> const& log2_gains() const { return log2_gains_; }
    std::vector<float> const& log2_exposures() const { return log2_exposures_; }

    friend std::ostream& operator<<(std::ostream& out, ExposureCurve const& curve);

private:
    void require_points(char const* quantity) const;

    std::vector<float> times_;
    std::vector<float> gains_;
    std::vector<float> exposures_;
    std::vector<float> log2_times_;
    std::vector<float> log2_gains_;
    std::vector<float> log2_exposures_;
    bool suppress_flicker_ = false;
    bool hold_ = false;
    float flicker_frequency_ = 0;
};

/// Removes each point that equals the one before it. The curve has as many gains as times.
void drop_repeated_points(exp_curve& curve);

/// Prints as "[1, 2.5, 3]".
std::ostream& operator<<(std::ostream& out, std::vector<float> const& values);
