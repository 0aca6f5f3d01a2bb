#pragma once

#include <array>
#include <cstddef>

#include "types/basic.h"

struct histogram {
    CountedArray<std::uint32_t> bins{};
    std::array<std::int32_t, 10> info{};  ///< the daemon's own
};
template <>
inline constexpr std::string_view kDatatype<histogram> = "/prefix/well-known.aua10i/histogram";

inline bool holds_data(histogram const& value) { return holds_data(value.bins); }

struct stat_rectangle {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(stat_rectangle const&) const = default;
};

struct stat_grid {
    std::uint32_t width = 0;           ///< cells
    std::uint32_t height = 0;          ///< cells
    std::uint32_t half_cell_size = 0;  ///< pixels
    stat_rectangle area{};

    bool operator==(stat_grid const&) const = default;
};

struct stat_cell {
    std::uint32_t intensity = 0;  ///< 0..2047
    std::uint32_t red = 0;        ///< share of the signal, of 512
    std::uint32_t blue = 0;       ///< share of the signal, of 512
    std::uint32_t pixel_count = 0;
};

/// Colour statistics on a grid of cells, row by row.
struct block_stat {
    static constexpr std::size_t kWordsPerCell = 4;

    CountedArray<std::uint32_t> words{};
    std::array<std::int32_t, 10> info{};  ///< the daemon's own
    stat_grid grid{};

    /// The whole cells that `words` holds, whatever the grid claims.
    std::size_t cell_count() const { return words.span().size() / kWordsPerCell; }

    /// `index` must be below `cell_count()`.
    stat_cell cell(std::size_t index) const {
        auto const cell_words = words.span().subspan(index * kWordsPerCell, kWordsPerCell);
        return {cell_words[0], cell_words[1], cell_words[2], cell_words[3]};
    }
};
template <>
inline constexpr std::string_view kDatatype<block_stat> = "/prefix/well-known.aua10iuuu(iiuu)/block_stat";

inline bool holds_data(block_stat const& value) { return holds_data(value.words); }

/// Autofocus statistics, which the library only forwards.
struct af_grid {
    CountedArray<std::array<std::uint32_t, 3>> cells{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    stat_rectangle area{};
};
template <>
inline constexpr std::string_view kDatatype<af_grid> = "/prefix/well-known.a(uuu)uu(iiuu)/af_grid";

inline bool holds_data(af_grid const& value) { return holds_data(value.cells); }

/// How much each cell counts in the statistics.
struct weight_map {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t block_size = 0;          ///< edge of a cell in pixels
    std::vector<std::uint8_t> weights{};  ///< row by row
};
template <>
inline constexpr std::string_view kDatatype<weight_map> = "/prefix/well-known.uuivy/weight_map";

/// A position of the image stabiliser.
struct motion_sample {
    frame_timestamp time{};
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t z = 0;
};

using motion_stat = CountedArray<motion_sample>;
template <>
inline constexpr std::string_view kDatatype<motion_stat> = "/prefix/well-known.a((xi)nnn)/motion_stat";

/// The outline of a tracked object, which the library only copies.
using object_box = std::array<float, 4>;

using bounding_box = CountedArray<object_box>;
template <>
inline constexpr std::string_view kDatatype<bounding_box> = "/prefix/well-known.a(ffff)/bounding_box";

struct corner_point {
    std::int16_t x = 0;
    std::int16_t y = 0;

    bool operator==(corner_point const&) const = default;
};

/// Where one sensor's image lies in a stitched picture.
using sensor_outline = std::array<corner_point, 4>;

using trfm_coord_stat = CountedArray<sensor_outline>;
template <>
inline constexpr std::string_view kDatatype<trfm_coord_stat> = "/prefix/well-known.a((nn)(nn)(nn)(nn))/trfm_coord_stat";
