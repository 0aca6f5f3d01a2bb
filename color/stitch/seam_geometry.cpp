/*
 * Finds the statistics cells that lie along both sides of each seam between neighbouring sensors.
 * For each side, an edge of the sensor's outline is turned into sample points shifted along its
 * normal, the stretches between the points are walked block by block, and a lookup turns each
 * block into a word index or drops it. The lists persist between calls, so a caller asks whether
 * the outlines changed, rebuilds, and then stores the new outlines.
 */
#include "color/stitch/seam_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "runtime/numeric.h"
#include "vestra/debug_data.h"
#include "vestra/log.h"

std::vector<std::uint32_t> mid_block_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                                          std::uint32_t width, std::uint32_t block_size, BlockVisit const& visit) {
    std::vector<std::uint32_t> kept;
    // Widened to 64 bits before taking the magnitude, since the smallest 32-bit value has no
    // positive counterpart in 32 bits.
    auto const reach = std::max({std::abs(std::int64_t{x0}), std::abs(std::int64_t{y0}), std::abs(std::int64_t{x1}),
                                 std::abs(std::int64_t{y1})});
    if (block_size == 0 || block_size > kMaxWalkExtent || reach > kMaxWalkExtent) return kept;

    // The walk runs along a, the longer extent, and crosses c; visit always gets (column, row).
    bool const steep = std::abs(std::int64_t{y1} - y0) > std::abs(std::int64_t{x1} - x0);
    std::int64_t a0 = steep ? y0 : x0;
    std::int64_t c0 = steep ? x0 : y0;
    std::int64_t a1 = steep ? y1 : x1;
    std::int64_t c1 = steep ? x1 : y1;
    if (a1 < a0) {
        std::swap(a0, a1);
        std::swap(c0, c1);
    }
    Vestra::ilog(4) << "from: " << a0 << ", " << c0 << " to: " << a1 << ", " << c1 << std::endl;

    // Turns walk coordinates back into column and row. A kept result is narrowed to 32 bits, so
    // visit must return less than 2^32.
    auto const keep = [&](std::int64_t a, std::int64_t c) {
        auto const column = static_cast<std::int32_t>(steep ? c : a);
        auto const row = static_cast<std::int32_t>(steep ? a : c);
        std::int64_t const result = visit(column, row);
        if (result >= 0) kept.push_back(static_cast<std::uint32_t>(result));
    };

    // Twice the line's equation at a block centre (e) and half a block across from the next centre (d), exact in
    // integers. The extents are limited above, so that 64 bits hold every term.
    std::int64_t const size = block_size;
    std::int64_t const da = a1 - a0;
    std::int64_t const dc = c1 - c0;
    std::int64_t const s = dc >= 0 ? 1 : -1;
    std::int64_t bc = c0 / size;
    // The sign of e tells on which side of the block centre the line passes: positive means
    // towards larger c. From (0, 0) to (40, 20) with size 10, e starts at 20 * 9 - 40 * 9 = -180
    // and d at -180 too. Block (0, 0) is visited with neighbour (0, -1); both terms then grow by
    // 400 to 220, so block (1, 0) gets neighbour (1, 1), and the walk moves to row 1.
    std::int64_t e =
        dc * (2 * size * (a0 / size) + size - 1) - da * (2 * size * bc + size - 1) + 2 * (da * c0 - dc * a0);
    std::int64_t d = e + size * (2 * dc - s * da);
    for (std::int64_t ba = a0 / size; ba <= a1 / size; ++ba) {
        keep(ba, bc);
        if (width > 1) keep(ba, e > 0 ? bc + 1 : bc - 1);
        std::int64_t growth = 2 * size * dc;
        // The line at the next centre has reached the boundary towards the neighbouring block, so
        // the walk crosses over. d and e differ by a constant, so one growth serves both.
        if (d * s >= 0) {
            bc += s;
            growth = 2 * size * (dc - s * da);
        }
        d += growth;
        e += growth;
    }
    return kept;
}

std::vector<PixelPoint> seam_sample_points(PixelPoint a, PixelPoint b, std::span<std::int32_t const> offsets,
                                           int side) {
    auto const steps = static_cast<float>(offsets.size() - 1);
    // For a = (100, 0), b = (100, 40) and five offsets, each step is (0, 10) and the normal is (1,
    // 0). An offset of 8 then gives x = 108 on side 0 and x = 92 on side 1.
    float const dx = (static_cast<float>(b.x) - static_cast<float>(a.x)) / steps;
    float const dy = (static_cast<float>(b.y) - static_cast<float>(a.y)) / steps;
    float const length = std::sqrt(dx * dx + dy * dy);
    float const nx = length > 0 ? dy / length : 0;
    float const ny = length > 0 ? -dx / length : 0;
    float const sign = side == 0 ? 1.0f : -1.0f;

    std::vector<PixelPoint> points;
    points.reserve(offsets.size());
    for (std::size_t m = 0; m < offsets.size(); ++m) {
        auto const along = static_cast<float>(m);
        auto const offset = static_cast<float>(offsets[m]);
        points.push_back({saturate_cast<std::int32_t>(static_cast<float>(a.x) + along * dx + sign * (offset * nx)),
                          saturate_cast<std::int32_t>(static_cast<float>(a.y) + along * dy + sign * (offset * ny))});
    }
    return points;
}

void SeamBorders::resize(std::size_t sensors) {
    // There is one seam fewer than there are sensors; a count of 0 would wrap around in the next
    // line.
    outlines_.resize(sensors);
    seams_.resize(sensors - 1);
}

// Compares only the entries both lists have. Fresh outlines are zero, so the first corners that
// are not all zero count as a change.
bool SeamBorders::seam_coords_changed(std::span<sensor_outline const> outlines) const {
    std::size_t const count = std::min(outlines.size(), outlines_.size());
    return !std::ranges::equal(outlines.first(count), std::span(outlines_).first(count));
}

// Building the borders does not record the outlines, so without this call they would keep counting
// as changed.
void SeamBorders::store_seam_coords(std::span<sensor_outline const> outlines) {
    std::size_t const count = std::min(outlines.size(), outlines_.size());
    std::ranges::copy(outlines.first(count), outlines_.begin());
}

namespace {

/// The statistics word index of a cell, or -1 outside the grid. The bounds hold for the unshifted row; a shifted row
/// above the grid gives a negative index, which the walk drops.
BlockVisit cell_lookup(stat_grid const& grid, std::int64_t row_shift) {
    // The grid's values are captured by copy, so the lookup does not depend on the grid's
    // lifetime. With 10 columns and a shift of 1, block (3, 2) maps to cell 3 + 10 * 1 = 13, and
    // block (3, 0) to cell -7.
    return [columns = grid.width, rows = grid.height, row_shift](std::int32_t x, std::int32_t y) -> std::int64_t {
        if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= columns || static_cast<std::uint32_t>(y) >= rows) {
            return -1;
        }
        return static_cast<std::int64_t>(block_stat::kWordsPerCell) * (x + std::int64_t{columns} * (y - row_shift));
    };
}

void set_point(std::string const& name, PixelPoint point) {
    debug_data().set(name, std::vector<int>{point.x, point.y});
}

/// The cells along one side of a seam, walked between neighbouring sample points.
void walk_side(std::vector<std::uint32_t>& cells, std::span<PixelPoint const> points, std::uint32_t block_size,
               BlockVisit const& lookup, std::string const& debug_name) {
    set_point(debug_name + "0", points[0]);
    for (std::size_t j = 0; j + 1 < points.size(); ++j) {
        std::vector<std::uint32_t> const walked =
            mid_block_line(points[j].x, points[j].y, points[j + 1].x, points[j + 1].y, /*width=*/2, block_size, lookup);
        // Neighbouring stretches share a sample point, so its block can be appended by both walks.
        cells.insert(cells.end(), walked.begin(), walked.end());
        set_point(debug_name + std::to_string(j + 1), points[j + 1]);
    }
}

PixelPoint point_of(corner_point corner) { return {corner.x, corner.y}; }

}  // namespace

void SeamBorders::make_simple_border_estimate(std::span<sensor_outline const> outlines, stat_grid const& grid,
                                              std::span<std::int32_t const> offsets, bool quillon_workaround,
                                              std::string const& debug_name) {
    // Reset first, so a single sensor, which has no seam, never reports a failed build.
    bail_out_ = false;
    if (outlines.size() <= 1) return;

    // A grid without a cell size cannot be walked, nor one whose word indices would not fit 32 bits.
    std::uint64_t const block_size = 2 * std::uint64_t{grid.half_cell_size};
    std::uint64_t const cells = std::uint64_t{grid.width} * grid.height;
    // The cell limit keeps every word index below 2^32, which the narrowing in the walk relies on.
    bool const walkable = block_size > 0 && std::cmp_less_equal(block_size, kMaxWalkExtent) &&
                          cells <= (std::uint64_t{1} << 32) / block_stat::kWordsPerCell;
    std::int64_t const shift_per_sensor = quillon_workaround ? 1 : 0;

    std::size_t const seam_count = std::min(outlines.size() - 1, seams_.size());
    for (std::size_t i = 0; i < seam_count; ++i) {
        Seam& seam = seams_[i];
        // Cleared even if the grid cannot be walked, so that the seam reports empty lists rather
        // than cells from an earlier grid.
        seam.left.clear();
        seam.right.clear();
        if (walkable) {
            auto const size = static_cast<std::uint32_t>(block_size);
            auto const sensor = static_cast<std::int64_t>(i);
            std::string const name = debug_name + "_border" + std::to_string(i);
            walk_side(seam.left, seam_sample_points(point_of(outlines[i][1]), point_of(outlines[i][2]), offsets, 0),
                      size, cell_lookup(grid, sensor * shift_per_sensor), name + "_left");
            // This side belongs to sensor i + 1 and takes that sensor's row shift. Its corners run
            // from 0 to 3 as the other edge's run from 1 to 2, and side 1 negates the offsets.
            walk_side(seam.right,
                      seam_sample_points(point_of(outlines[i + 1][0]), point_of(outlines[i + 1][3]), offsets, 1), size,
                      cell_lookup(grid, (sensor + 1) * shift_per_sensor), name + "_right");
        }
        // One empty list is enough to set the flag for the whole build, though the remaining seams
        // are still built.
        if (seam.left.empty() || seam.right.empty()) bail_out_ = true;
    }
}
