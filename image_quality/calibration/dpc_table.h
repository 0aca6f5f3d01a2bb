#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

// An entry of a defect table is one word: the column in bits 0..12, the neighbour code in bits 13..19 and the row in
// bits 20..31. The code tells the hardware about the defect's surroundings.

/// The entry that ends a table.
inline constexpr std::uint32_t kDpcTerminator = 0xffffffff;

/// A rectangle of pixels; the last column and the last row belong to it.
struct DpcRectangle {
    std::int32_t x0 = 0;
    std::uint32_t x1 = 0;
    std::int32_t y0 = 0;
    std::uint32_t y1 = 0;
};

/// The pixels that are defective at one gain of the sensor.
struct DpcTable {
    float again = 1;  ///< analogue gain
    float dgain = 1;  ///< digital gain
    float tgain = 1;  ///< their product
    std::vector<std::uint32_t> data{kDpcTerminator};
};

std::ostream& operator<<(std::ostream& out, DpcTable const& defects);

/// Brings entries that count from the origin of `table_area` to that of `calibration_area`: mirrors them, drops those
/// outside the calibration area or beyond what an entry can hold, and ends the list with its only terminator. A flip
/// throws `std::out_of_range` for a neighbour code that has no mirror image.
std::vector<std::uint32_t> remap_dpc_table(std::span<std::uint32_t const> entries, DpcRectangle const& table_area,
                                           DpcRectangle const& calibration_area, bool hflip, bool vflip);

/// Copies the table to the start of `buffer`, which must have room for one entry. Returns how many defects had to be
/// left out; the copy ends in the terminator either way.
std::size_t write_dpc_table(DpcTable const& defects, std::span<std::uint8_t> buffer);
