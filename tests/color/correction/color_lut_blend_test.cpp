#include "color/correction/color_lut_blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

/// The blend of one value, step by step in float as the hardware's reference does it, and its 12-bit code.
std::uint32_t reference_code(ColorLutMix const& mix, std::span<std::uint8_t const> grid, std::size_t i) {
    std::size_t const node = i / 3;
    float const w = mix.lower_weight;
    float const h = mix.highlight_weight;
    auto const highlight = [&](std::size_t k) { return (1 - w) * mix.upper.highlight[k] + w * mix.lower.highlight[k]; };
    float const base = (1 - w) * mix.upper.base[i] + w * mix.lower.base[i];
    float const colour = h * highlight(i) + (1 - h) * base;
    float const kept = grid[node] * (1.0f / 255);
    float const luma =
        0.299f * highlight(3 * node) + 0.587f * highlight(3 * node + 1) + 0.114f * highlight(3 * node + 2);
    float const value = luma * (1 - kept) + colour * kept + 0.5f;

    if (std::isnan(value) || value <= -0x1p31f) return 0;
    if (value >= 0x1p31f) return 0xfff;  // the largest int, wrapped
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) & 0xfff;
}

std::uint32_t unpacked(std::vector<std::uint8_t> const& packed, std::size_t i) {
    std::size_t const byte = i / 2 * 3;
    std::uint32_t const bits = packed[byte] | packed[byte + 1] << 8 | packed[byte + 2] << 16;
    return i % 2 == 0 ? bits & 0xfff : bits >> 12;
}

}  // namespace

// The blend runs plane by plane and converts most planes without saturation: every value must still come out as the
// plain formula gives it, also in a plane that holds values beyond the range of int.
TEST(ColorLutBlend, EveryValueIsThePlainFormulaOfItsNode) {
    auto lower = std::make_unique<ColorLutRecord>();
    auto upper = std::make_unique<ColorLutRecord>();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-100, 1100);
    for (ColorLutTable* table : {&lower->highlight, &lower->base, &upper->highlight, &upper->base}) {
        for (float& value : *table) value = level(random);
    }
    // In the third plane of equal blue input, among ordinary values.
    std::size_t const plane = 2 * 3 * kColorLutNodes / kColorLutLevels.size();
    lower->base[plane + 5] = NAN;
    upper->base[plane + 9] = 1e20f;
    upper->highlight[plane + 30] = -1e20f;

    std::vector<std::uint8_t> grid(kColorLutNodes);
    for (std::size_t node = 0; node < grid.size(); ++node) grid[node] = static_cast<std::uint8_t>(node * 37);

    std::vector<std::uint8_t> packed(kPackedColorLutSize);
    ColorLutMix const mix{*lower, *upper, 0.3f, 0.6f};
    blend_color_lut(std::span<std::uint8_t, kPackedColorLutSize>(packed), mix,
                    std::span<std::uint8_t const, kColorLutNodes>(grid));
    for (std::size_t i = 0; i < 3 * kColorLutNodes; ++i)
        ASSERT_EQ(unpacked(packed, i), reference_code(mix, grid, i)) << i;
}
