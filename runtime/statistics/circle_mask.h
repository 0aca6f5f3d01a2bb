#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

/// The image circle of a fisheye lens on a grid, in cells.
struct Circle {
    float radius;  ///< counts as at least 1
    float dx;      ///< offsets of the centre from the middle of the grid
    float dy;
};

/// Clears the weights outside the circle, in a grid of whole rows of `width` cells. If that leaves nothing to meter
/// on, the whole circle is used instead, and if the circle holds no cell, the whole grid.
void apply_circle_mask(std::span<std::uint8_t> weights, std::size_t width, Circle const& circle);
