/*
 * Limits how often something runs, judged by the timestamps passed in and not by a clock. An
 * accepted tick() records the step since the previous run, which get_delta_time() and get_alpha()
 * read until the next one.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "vestra/algo_helpers.h"

namespace AlgoHelpers {
namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;

/// Any shorter first step makes the exposure's rate limiter flash the picture at start-up.
constexpr std::int64_t kLongAgo = 3600 * kMicrosecondsPerSecond;

/// Within this range, the difference of two timestamps in microseconds cannot overflow.
constexpr std::int64_t kMaxSeconds = 4'000'000'000'000;

std::int64_t period_of(float runs_per_second) {
    // Negative rates and NaN give a period of 0, which means no limit. A rate of 30 gives 33333;
    // zero divides to infinity and so gives the longest period.
    if (!(runs_per_second >= 0)) return 0;
    double const period = kMicrosecondsPerSecond / static_cast<double>(std::abs(runs_per_second));
    return period < 0x1p63 ? static_cast<std::int64_t>(period) : std::numeric_limits<std::int64_t>::max();
}

}  // namespace

TimestampTimer::TimestampTimer(float max_runs_per_second) : period_(period_of(max_runs_per_second)) {}

bool TimestampTimer::tick(std::int64_t seconds, std::int32_t microseconds) {
    std::int64_t const now = std::clamp(seconds, -kMaxSeconds, kMaxSeconds) * kMicrosecondsPerSecond + microseconds;
    if (last_run_) {
        std::int64_t const elapsed = now - *last_run_;
        // Time that runs backwards is accepted with a step of 0, so a clock set back cannot stall
        // the runs.
        if (elapsed >= 0 && elapsed < period_) return false;
        step_ = std::max<std::int64_t>(elapsed, 0);
    }
    last_run_ = now;
    return true;
}

std::int64_t TimestampTimer::get_delta_time() const { return step_.value_or(kLongAgo); }

float TimestampTimer::get_alpha(float half_time) const {
    if (!step_ || !(half_time > 0)) return 1;
    double const step_seconds = static_cast<double>(*step_) / kMicrosecondsPerSecond;
    // A step of one half-time gives 0.5, two give 0.75.
    return static_cast<float>(1 - std::exp2(-step_seconds / half_time));
}

float TimestampTimer::get_alpha(std::chrono::microseconds half_time) const {
    return get_alpha(std::chrono::duration<float>(half_time).count());
}

}  // namespace AlgoHelpers
