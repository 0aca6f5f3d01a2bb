#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

/// The tone-mapping hardware's gain table is a square of 16-bit gain codes, with a row for each point of its grid.
inline constexpr std::size_t kToneGridPoints = 65;
inline constexpr std::size_t kGainTableBytes = kToneGridPoints * kToneGridPoints * sizeof(std::uint16_t);

/// A value for each point of the grid.
using ToneCurve = std::array<float, kToneGridPoints>;

/// A gain as mantissa x 2^exponent / 128, with the mantissa in bits 0..6 and the exponent in bits 7..10.
std::uint16_t encode_gain_code(float gain);

/// The gains of a logarithmic tone curve on grid `axis` (0..2): about `peak` at black, falling to 1. With a larger
/// `saturation_margin` they reach 1 sooner.
ToneCurve build_gain_curve(float peak, float saturation_margin, int axis);

/// Fills each row of the table with the code of its gain, little-endian.
void write_gain_table(ToneCurve const& gains, std::span<std::uint8_t, kGainTableBytes> bytes);
