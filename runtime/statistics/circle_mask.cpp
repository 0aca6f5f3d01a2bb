/*
 * Zeroes grid weights outside a circle, retrying on uniform weights when nothing is left.
 */
#include "runtime/statistics/circle_mask.h"

#include <algorithm>

namespace {

/// Returns whether any weight is left.
bool mask_outside_circle(std::span<std::uint8_t> weights, std::size_t width, Circle const& circle) {
    // Needs a width other than 0, which the caller checks.
    std::size_t const height = weights.size() / width;
    float const radius = circle.radius < 1 ? 1 : circle.radius;
    // Cell centres lie on whole numbers, so a width of 4 has its middle at 1.5.
    float const centre_x = static_cast<float>(width - 1) * 0.5f + circle.dx;
    float const centre_y = static_cast<float>(height - 1) * 0.5f + circle.dy;

    bool any_left = false;
    for (std::size_t row = 0; row < height; ++row) {
        for (std::size_t column = 0; column < width; ++column) {
            float const x = static_cast<float>(column) - centre_x;
            float const y = static_cast<float>(row) - centre_y;
            std::uint8_t& weight = weights[row * width + column];
            // A cell exactly on the edge keeps its weight.
            if (y * y + x * x > radius * radius) weight = 0;
            any_left = any_left || weight != 0;
        }
    }
    return any_left;
}

}  // namespace

void apply_circle_mask(std::span<std::uint8_t> weights, std::size_t width, Circle const& circle) {
    if (width == 0 || mask_outside_circle(weights, width, circle)) return;
    // The first pass has zeroed the grid, so it needs fresh ones before the circle can be cut
    // again.
    std::ranges::fill(weights, 1);
    if (!mask_outside_circle(weights, width, circle)) std::ranges::fill(weights, 1);
}
