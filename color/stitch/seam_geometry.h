#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "types/statistics.h"

/// A point in the pixel units of the block statistics.
struct PixelPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(PixelPoint const&) const = default;
};

/// Answers for one block of a walk: a value to keep (0 or more) or a negative one to drop.
using BlockVisit = std::function<std::int64_t(std::int32_t column, std::int32_t row)>;

/// Lines that reach further than this from the origin, or blocks larger than this, are not walked: they lie far
/// outside any statistics grid, and beyond it the walk's decision values would not fit 64 bits.
inline constexpr std::int64_t kMaxWalkExtent = std::int64_t{1} << 29;

/// Walks the grid of square blocks of `block_size` pixels along the line from (x0, y0) to (x1, y1), one block per
/// step of the longer extent, and with `width` above 1 also the neighbour across the line on the side the line leans
/// to. Returns what `visit` kept, in walking order. The walk always starts from the end with the smaller running
/// coordinate, so both orders of the ends give the same walk.
std::vector<std::uint32_t> mid_block_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                                          std::uint32_t width, std::uint32_t block_size, BlockVisit const& visit);

/// One point per offset, evenly spaced from `a` to `b` and each pushed along the edge's normal by its offset: to the
/// normal's side for side 0, to the other for side 1. The normal of an edge that runs down the picture points right.
/// A zero-length edge has no normal, and its points stay on it. `offsets` needs two entries at least.
std::vector<PixelPoint> seam_sample_points(PixelPoint a, PixelPoint b, std::span<std::int32_t const> offsets, int side);

/// The statistics cells on either side of every seam of a stitched picture, kept until the sensors' outlines change.
/// Sensor i meets sensor i + 1 at seam i: the right edge of the one (corners 1 and 2) against the left edge of the
/// other (corners 0 and 3). A cell is given by the index of its first word in the statistics data.
class SeamBorders {
public:
    struct Seam {
        std::vector<std::uint32_t> left;  ///< cells of sensor i; a cell may occur more than once
        std::vector<std::uint32_t> right;
    };

    /// Keeps the entries that exist; new outlines are all zero and new seams empty. `sensors` is at least 1.
    void resize(std::size_t sensors);

    /// `outlines` must hold one entry per sensor.
    bool seam_coords_changed(std::span<sensor_outline const> outlines) const;
    void store_seam_coords(std::span<sensor_outline const> outlines);

    /// Rebuilds the lists of every seam; `outlines` must hold one entry per sensor. With `quillon_workaround` the
    /// cells of sensor s are read s rows higher up in the statistics. Sets the debug values of the sample points
    /// under `debug_name`.
    void make_simple_border_estimate(std::span<sensor_outline const> outlines, stat_grid const& grid,
                                     std::span<std::int32_t const> offsets, bool quillon_workaround,
                                     std::string const& debug_name);

    /// Whether the last build left a list empty.
    bool bail_out() const { return bail_out_; }

    std::span<Seam const> seams() const { return seams_; }

private:
    std::vector<sensor_outline> outlines_;
    std::vector<Seam> seams_;
    bool bail_out_ = false;
};
