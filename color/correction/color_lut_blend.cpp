#include "color/correction/color_lut_blend.h"

#include <array>
#include <cmath>

#include "runtime/numeric.h"

namespace {

// The blend works on one plane of equal blue input at a time, which fits the stack and the cache. Each step is a simple
// loop of its own, so that the compiler can vectorise those that treat all values alike.
constexpr std::size_t kPlanes = kColorLutLevels.size();
constexpr std::size_t kPlaneNodes = kColorLutNodes / kPlanes;
constexpr std::size_t kPlaneValues = 3 * kPlaneNodes;
constexpr std::size_t kPlaneBytes = kPackedColorLutSize / kPlanes;

using Plane = std::array<float, kPlaneValues>;

template <class Real>
Real luma_of(Real red, Real green, Real blue) {
    return static_cast<Real>(0.299) * red + static_cast<Real>(0.587) * green + static_cast<Real>(0.114) * blue;
}

void mix_tables(ColorLutMix const& mix, std::size_t first, Plane& highlight, Plane& colour) {
    float const w = mix.lower_weight;
    float const h = mix.highlight_weight;
    for (std::size_t i = 0; i < kPlaneValues; ++i) {
        highlight[i] = (1 - w) * mix.upper.highlight[first + i] + w * mix.lower.highlight[first + i];
        float const base = (1 - w) * mix.upper.base[first + i] + w * mix.lower.base[first + i];
        colour[i] = h * highlight[i] + (1 - h) * base;
    }
}

void fade_toward_luma(Plane const& highlight, std::span<std::uint8_t const> grid, Plane& colour) {
    constexpr float kGridStep = 1.0f / 255;
    for (std::size_t node = 0; node < kPlaneNodes; ++node) {
        std::size_t const i = 3 * node;
        float const kept = grid[node] * kGridStep;
        float const grey = luma_of(highlight[i], highlight[i + 1], highlight[i + 2]) * (1 - kept);
        for (std::size_t channel = 0; channel < 3; ++channel) colour[i + channel] = grey + colour[i + channel] * kept;
    }
}

/// Whether every value lies so far inside the range of `int` that converting it needs no saturation. NaN does not.
bool needs_no_saturation(Plane const& colour) {
    constexpr float kLimit = 0x1p24f;
    int outside = 0;  // counted rather than searched for, so that the loop vectorises
    for (float const value : colour) outside += !(std::fabs(value) < kLimit);
    return outside == 0;
}

void pack(Plane const& colour, std::span<std::uint8_t> packed) {
    // Tables hold codes of 12 bits. For them the plain conversion, which the compiler can vectorise, gives what the
    // saturating one would.
    std::array<std::uint32_t, kPlaneValues> codes;
    if (needs_no_saturation(colour)) {
        for (std::size_t i = 0; i < kPlaneValues; ++i) {
            float const shifted = colour[i] + 0.5f;  // truncated after adding a half, as the hardware expects
            codes[i] = static_cast<std::int32_t>(shifted) & 0xfff;
        }
    } else {
        for (std::size_t i = 0; i < kPlaneValues; ++i) codes[i] = saturate_cast<std::int32_t>(colour[i] + 0.5f) & 0xfff;
    }

    for (std::size_t pair = 0; pair < kPlaneValues / 2; ++pair) {
        std::uint32_t const bits = codes[2 * pair] | codes[2 * pair + 1] << 12;
        packed[3 * pair] = static_cast<std::uint8_t>(bits);
        packed[3 * pair + 1] = static_cast<std::uint8_t>(bits >> 8);
        packed[3 * pair + 2] = static_cast<std::uint8_t>(bits >> 16);
    }
}

}  // namespace

std::vector<std::uint8_t> local_color_weight_grid(std::vector<float> const& luminances,
                                                  std::vector<float> const& weights) {
    std::vector<std::uint8_t> grid;
    grid.reserve(kColorLutNodes);
    for (int blue : kColorLutLevels) {
        for (int green : kColorLutLevels) {
            for (int red : kColorLutLevels) {
                auto const luma = static_cast<float>(luma_of<double>(red, green, blue));
                grid.push_back(saturate_cast<std::uint8_t>(AlgoHelpers::interp(luma, luminances, weights) * 255));
            }
        }
    }
    return grid;
}

void blend_color_lut(std::span<std::uint8_t, kPackedColorLutSize> packed, ColorLutMix const& mix,
                     std::span<std::uint8_t const, kColorLutNodes> grid) {
    Plane highlight;
    Plane colour;
    for (std::size_t plane = 0; plane < kPlanes; ++plane) {
        mix_tables(mix, plane * kPlaneValues, highlight, colour);
        fade_toward_luma(highlight, grid.subspan(plane * kPlaneNodes, kPlaneNodes), colour);
        pack(colour, packed.subspan(plane * kPlaneBytes, kPlaneBytes));
    }
}
