#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <initializer_list>
#include <limits>
#include <span>
#include <utility>

#include "types/basic.h"
#include "vestra/algo_helpers.h"

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// Truncates toward zero and limits to the range of `Int`; NaN gives 0. A plain cast is undefined out of range, and
/// x86-64 and ARM do differ there, so every conversion from floating point goes through this.
template <std::integral Int, std::floating_point Real>
constexpr Int saturate_cast(Real value) {
    using Limits = std::numeric_limits<Int>;
    if (value >= static_cast<Real>(Limits::max())) return Limits::max();
    if (value > static_cast<Real>(Limits::min())) return static_cast<Int>(value);
    return value < 0 ? Limits::min() : 0;
}

template <std::integral Int, std::integral From>
constexpr Int saturate_cast(From value) {
    using Limits = std::numeric_limits<Int>;
    if (std::cmp_less(value, Limits::min())) return Limits::min();
    return std::cmp_greater(value, Limits::max()) ? Limits::max() : static_cast<Int>(value);
}

/// Rounds halves away from zero and limits to the range of `Int`; NaN gives 0.
template <std::integral Int, std::floating_point Real>
constexpr Int round_cast(Real value) {
    // Neither target rounds in one instruction, and this is much cheaper than a call of `std::round`.
    using Limits = std::numeric_limits<Int>;
    Int const whole = saturate_cast<Int>(value);
    Real const rest = value - static_cast<Real>(whole);
    if (rest >= Real{0.5} && whole != Limits::max()) return static_cast<Int>(whole + 1);
    if (rest <= Real{-0.5} && whole != Limits::min()) return static_cast<Int>(whole - 1);
    return whole;
}

/// log2 and exp2 taken in double precision and rounded once to float, for the exposure curve's points and the
/// exposures read from them.
inline float precise_log2(float value) { return static_cast<float>(std::log2(static_cast<double>(value))); }
inline float precise_exp2(float value) { return static_cast<float>(std::exp2(static_cast<double>(value))); }

inline bool is_finite_positive(std::floating_point auto value) { return std::isfinite(value) && value > 0; }

inline bool all_finite(std::span<float const> values) {
    return std::all_of(values.begin(), values.end(), [](float value) { return std::isfinite(value); });
}
inline bool all_finite(std::initializer_list<float> values) {
    return all_finite(std::span(values.begin(), values.size()));
}

/// One step of a first-order filter, in which `alpha` weighs the input. A result that is not finite is dropped for the
/// old state, so that one bad frame cannot spoil the ones after it.
inline float low_pass(float state, float input, float alpha) {
    float const next = alpha * input + (1 - alpha) * state;
    return std::isfinite(next) ? next : state;
}

/// Whether the block is to run for this frame.
inline bool tick(AlgoHelpers::TimestampTimer& timer, frame_timestamp const& frame) {
    return timer.tick(frame.seconds, frame.microseconds);
}
