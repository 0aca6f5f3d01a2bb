/*
 * Turns paired exposure times and gains into parallel tables of linear and log2 values and answers
 * queries from them. `assign` fills the tables together, so one index means the same point in
 * each. Lookups interpolate in log2 and convert back, while the end accessors read the first or
 * last point without sorting or searching.
 */
#include "exposure/curve/exposure_curve.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>

#include "runtime/logging.h"
#include "runtime/numeric.h"
#include "vestra/algo_helpers.h"

void ExposureCurve::check_lengths(exp_curve const& curve) {
    if (curve.times.size() != curve.gains.size()) {
        throw std::runtime_error(
            "Time and gain vectors in exposure curve must be of same length.Time vector has length " +
            std::to_string(curve.times.size()) + " and gain vector has length " + std::to_string(curve.gains.size()));
    }
}

void ExposureCurve::assign(exp_curve const& curve) {
    // Comes before any member changes, so that a refused curve leaves the old one whole; the loop
    // below also relies on it when it indexes the gains by the count of times.
    check_lengths(curve);

    times_ = curve.times;
    gains_ = curve.gains;
    suppress_flicker_ = curve.suppress_flicker;
    hold_ = curve.hold;
    flicker_frequency_ = curve.flicker_frequency;

    for (auto* derived : {&exposures_, &log2_times_, &log2_gains_, &log2_exposures_}) derived->resize(times_.size());
    for (std::size_t i = 0; i < times_.size(); ++i) {
        exposures_[i] = times_[i] * gains_[i];
        // The log2 of time 0 would be minus infinity and spoil the interpolation. Only the log
        // tables get this floor: `exposures_` keeps the plain product, and gains have no floor.
        log2_times_[i] = precise_log2(std::max(times_[i], kShortestCurveTime));
        log2_gains_[i] = precise_log2(gains_[i]);
        log2_exposures_[i] = log2_times_[i] + log2_gains_[i];
    }
}

void ExposureCurve::require_points(char const* quantity) const {
    if (empty()) throw std::runtime_error(std::string("Exposure curve is empty, ") + quantity + " is undefined");
}

float ExposureCurve::min_exposure_time() const {
    require_points("min exposure time");
    // The first point is the least only if the times ascend, which nothing here checks.
    return times_.front();
}

float ExposureCurve::max_exposure_time() const {
    require_points("max exposure_time");
    return times_.back();
}

float ExposureCurve::min_gain() const {
    require_points("min gain");
    return gains_.front();
}

float ExposureCurve::max_gain() const {
    require_points("max gain");
    return gains_.back();
}

float ExposureCurve::min_exposure() const {
    require_points("min exposure");
    return exposures_.front();
}

float ExposureCurve::max_exposure() const {
    require_points("max exposure");
    return exposures_.back();
}

sensor_exposure ExposureCurve::lookup(float exposure_log2) const {
    auto const [time, gain] = interpolate(exposure_log2);
    return {time, gain};
}

std::pair<float, float> ExposureCurve::interpolate(float exposure_log2) const {
    require_points("lookup");
    // Both calls share the same log2 exposures, so time times gain gives the wanted exposure
    // between points. With points (0.01 s, gain 1) and (0.04 s, gain 4), an exposure of 0.04 lies
    // halfway in log2 and gives 0.02 s at gain 2.
    return {precise_exp2(AlgoHelpers::interp(exposure_log2, log2_exposures_, log2_times_)),
            precise_exp2(AlgoHelpers::interp(exposure_log2, log2_exposures_, log2_gains_))};
}

// Only a frequency near 0 has none. One that is not a number gives an interval that is not one either, which no
// exposure takes.
bool ExposureCurve::has_flicker_frequency() const {
    return !(std::abs(static_cast<double>(flicker_frequency_)) < 1e-5);
}

void ExposureCurve::check_flicker_frequency() const {
    if (!has_flicker_frequency()) throw std::runtime_error("Exposure curve has no flicker frequency");
}

float ExposureCurve::flicker_interval() const {
    if (!has_flicker_frequency()) {
        throw std::runtime_error("Exposure curve has no flicker frequency, flicker interval is undefined");
    }
    // The light peaks twice per period: 50 gives 1 / 100 = 0.01 s.
    return 1 / (2 * flicker_frequency_);
}

void drop_repeated_points(exp_curve& curve) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < curve.times.size(); ++i) {
        // Compares with the last point kept, so a run of equal points shrinks to one. Points that
        // share only the time or only the gain both stay, which preserves vertical and flat
        // segments. `kept` never passes `i`, so compacting in place overwrites nothing unread.
        if (kept > 0 && curve.times[i] == curve.times[kept - 1] && curve.gains[i] == curve.gains[kept - 1]) continue;
        curve.times[kept] = curve.times[i];
        curve.gains[kept] = curve.gains[i];
        ++kept;
    }
    curve.times.resize(kept);
    curve.gains.resize(kept);
}

std::ostream& operator<<(std::ostream& out, std::vector<float> const& values) { return out << FloatList{values}; }

std::ostream& operator<<(std::ostream& out, ExposureCurve const& curve) {
    return out << "    Exposure times:    " << curve.times_ << '\n'
               << "    Gains:             " << curve.gains_ << '\n'
               << "    Flicker-frequency: " << curve.flicker_frequency_ << '\n'
               << "    Suppress flicker:  " << curve.suppress_flicker_ << '\n'
               << "    Hold:              " << curve.hold_ << '\n';
}
