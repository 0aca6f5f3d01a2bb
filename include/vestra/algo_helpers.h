#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace AlgoHelpers {

/// Piecewise-linear `ys` over ascending `xs`: exact at a point, the end value beyond an end, the first value for NaN.
/// Of repeated abscissae the last one counts. Unequal lists use their common length, and empty ones give 0.
float interp(float x, std::vector<float> const& xs, std::vector<float> const& ys);

/// The same for each of `x`; queries in order cost O(1) each. `extrapolate` continues the outermost segments that
/// have a width. `out` is resized, and must not be one of the other lists.
void interp(std::vector<float> const& x, std::vector<float> const& xs, std::vector<float> const& ys,
            std::vector<float>& out, bool extrapolate);
std::vector<float> interp(std::vector<float> const& x, std::vector<float> const& xs, std::vector<float> const& ys);

/// Maps one range linearly onto another, without limiting. Exact at both ends; an empty source range gives `to_lo`.
float remap(float v, float from_lo, float from_hi, float to_lo, float to_hi);

/// Unlike `std::clamp`, these give `lo` for NaN and where `lo > hi`.
constexpr int clip(int v, int lo, int hi) { return v < lo || lo > hi ? lo : v > hi ? hi : v; }
constexpr float clipf(float v, float lo, float hi) { return !(v >= lo) || lo > hi ? lo : v > hi ? hi : v; }
std::vector<float> clip_vec(std::vector<float> values, float lo, float hi);

/// Halves go away from zero.
std::vector<float> round_vec(std::vector<float> values);

/// `n` evenly spaced values from `start`; with `endpoint` the last is exactly `stop`. One value is `start`.
std::vector<float> linspace(float start, float stop, unsigned n, bool endpoint);

/// `base` raised to `n` evenly spaced exponents from `start` to `stop`, both included.
std::vector<float> logspace(float start, float stop, unsigned n, float base = 10.0f);

/// The population standard deviation; 0 for fewer than two values.
float standdev(std::vector<float> const& values);

/// The first minimum; 0 for an empty list.
std::size_t get_index_of_smallest(std::vector<float> const& values);

/// Limits how often a block runs, in frame time, and gives the weights of its filters.
class TimestampTimer {
public:
    /// Infinity lets every timestamp run.
    explicit TimestampTimer(float max_runs_per_second);

    /// Whether to run for this timestamp. The first one runs, and so does one that goes backwards (with a step of 0).
    bool tick(std::int64_t seconds, std::int32_t microseconds);

    /// Microseconds between the last two runs. Until the second run it is an hour: the run before was long ago.
    std::int64_t get_delta_time() const;

    /// The weight of the new value in a first-order filter over the last step, for a half time in seconds.
    /// It is 1 until the second run, and for a half time that is not positive.
    float get_alpha(float half_time) const;
    float get_alpha(std::chrono::microseconds half_time) const;

private:
    std::int64_t period_;
    std::optional<std::int64_t> last_run_;
    std::optional<std::int64_t> step_;
};

}  // namespace AlgoHelpers
