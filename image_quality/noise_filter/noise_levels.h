#pragma once

#include <array>
#include <cmath>
#include <span>

#include "image_quality/noise_filter/tuning.h"
#include "types/noise.h"

namespace noise_filter {

/// The top of the 11-bit signal scale.
inline constexpr int kTopCode = 2047;

inline std::array<snr_curve const*, 3> colours_of(snr_rgb const& curves) { return {&curves.r, &curves.g, &curves.b}; }

/// Whether every colour has levels, and both kinds of noise at each of them. The functions below rely on it.
bool is_complete(snr_rgb const& curves);

/// At least 0; NaN is passed over.
float largest(std::span<float const> values);

float max_temporal_noise(snr_rgb const& curves);

/// The level at which the first colour of the long exposure ends.
float long_level(snr_rgb const& long_curves);

/// Limits the short exposure's temporal noise below `threshold` to what occurs anyway: above it, or in the long
/// exposure. The long exposure covers those levels, so their noise should not coarsen the tables for all the others.
void cap_short_noise(snr_rgb& short_curves, float threshold, float max_long_noise);

/// Right shifts that bring the noise into the hardware's 8 bits.
struct NoiseShifts {
    int common;   ///< for every exposure
    int extra;    ///< on top of that, for the first-scale stages of the noisier exposure
    float level;  ///< the largest noise that is left after both
};

/// From the maximum noise of the quieter and of the noisier exposure. The shifts add up to `max_total` at most.
NoiseShifts noise_shifts(float quieter, float noisier, int max_total);

inline float shift_factor(int shift) { return std::ldexp(1.0f, -shift); }

/// A stage's bias and sensitivity, rescaled for its 8-bit fields.
struct StageCodes {
    float bias;
    float sens;
    float root;  ///< the factor on the stage's noise table that makes up for the rescaling
};

/// Picks a scale at which the smaller code is whole, so that it loses nothing in rounding, while both codes and a
/// table that reaches `noise` still fit where they can.
StageCodes quantize_bias_sens(float bias, float sens, float noise);

/// The codes of a stage at `snr`. Running at `scale` divides its noise, and so its root factor, by that much.
StageCodes stage_codes(StageTuning const& stage, float snr, float noise, int scale);

/// The root factor of the noise table that the two first-scale stages share: the smaller of theirs.
float stage_rate(TemporalTuning const& tuning, float snr, float noise, int scale);

}  // namespace noise_filter
