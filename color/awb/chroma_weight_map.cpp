/*
 * Builds a table of weights over the red and blue shares. Each axis is first sized to span the
 * lights plus a margin, then the size is checked before memory is taken, and finally each grid
 * point gets its weight from the lights around it.
 */
#include "color/awb/chroma_weight_map.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

/// So many floats take 2 GiB.
constexpr std::uint64_t kTooManyValues = 1U << 29;

/// A bell curve of height 1. Without a spread only its centre is left.
float bell(float distance_sq, float spread) {
    if (distance_sq == 0) return 1;
    float const width = 2 * spread * spread;
    return width > 0 ? std::exp(-distance_sq / width) : 0;
}

}  // namespace

ChromaWeightMap::Axis ChromaWeightMap::Axis::covering(std::span<float const> shares, float margin, float step) {
    auto const [lowest, highest] = std::ranges::minmax(shares);
    Axis axis;
    axis.first = lowest - margin;
    float const steps = std::ceil((highest + margin - axis.first) / step);
    // With shares from 0.2 to 0.5, margin 0.1 and step 0.2, the span of 0.5 takes 3 steps, so 4
    // points. The sum is in double because a float drops the 1 at large counts.
    axis.points = saturate_cast<std::uint32_t>(static_cast<double>(steps) + 1);

    float const start = kChromaScale * axis.first;
    float const length = kChromaScale * (axis.first + steps * step) - start;
    if (is_finite_positive(length)) {
        // The extra half turns the cast's truncation into rounding to the nearest point. A zero
        // length skips this, leaving every share at index 0.
        axis.offset = 0.5f - steps * start / length;
        axis.scale = steps / length;
    }
    return axis;
}

void ChromaWeightMap::check_size(LightSourceSet const& lights, float step) {
    // An empty set must leave here, since minmax needs at least one element.
    if (lights.size() == 0) return;
    float const margin = lights.map_margin();
    std::uint64_t const columns = Axis::covering(lights.wb_r, margin, step).points;
    std::uint64_t const rows = Axis::covering(lights.wb_b, margin, step).points;
    // Two 32-bit counts cannot overflow this 64-bit product.
    if (columns * rows >= kTooManyValues) throw std::length_error("cannot create std::vector larger than max_size()");
}

ChromaWeightMap::ChromaWeightMap(LightSourceSet const& lights, float step) {
    if (lights.size() == 0) return;
    check_size(lights, step);
    float const margin = lights.map_margin();
    red_ = Axis::covering(lights.wb_r, margin, step);
    blue_ = Axis::covering(lights.wb_b, margin, step);

    values_.assign(std::size_t{columns()} * rows(), 0.0f);
    for (std::uint32_t y = 0; y < rows(); ++y) {
        for (std::uint32_t x = 0; x < columns(); ++x) {
            Chromaticity const point{red_.first + static_cast<float>(x) * step,
                                     blue_.first + static_cast<float>(y) * step};
            float& value = values_[x + columns() * y];
            for (std::size_t i = 0; i < lights.size(); ++i) {
                float const distance_sq = chroma_distance_sq(point, lights.chromaticity(i));
                // The strongest light wins; overlapping lights do not add up.
                value = std::max(value, lights.weight[i] * bell(distance_sq, lights.std[i]));
            }
        }
    }
}
