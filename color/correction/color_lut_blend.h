#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "color/correction/color_lut_file.h"

/// The hardware's table: every value in 12 bits of a little-endian bit stream.
inline constexpr std::size_t kPackedColorLutSize = std::tuple_size_v<ColorLutTable> * 12 / 8;

/// For each node, how much of its colour it keeps, of 255: `weights` over the `luminances` of the nodes' inputs.
std::vector<std::uint8_t> local_color_weight_grid(std::vector<float> const& luminances,
                                                  std::vector<float> const& weights);

struct ColorLutMix {
    ColorLutRecord const& lower;
    ColorLutRecord const& upper;
    float lower_weight;      ///< the upper record has the rest
    float highlight_weight;  ///< the base tables have the rest
};

/// Mixes the four tables, fades each node toward the luma of the highlight tables as `grid` says, and packs the result.
/// Values wrap at 12 bits.
void blend_color_lut(std::span<std::uint8_t, kPackedColorLutSize> packed, ColorLutMix const& mix,
                     std::span<std::uint8_t const, kColorLutNodes> grid);
