#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

/// The input levels at which a colour lookup table has its nodes, alike for red, green and blue.
inline constexpr std::array<int, 14> kColorLutLevels{-64, 0, 32, 64, 96, 128, 192, 256, 384, 512, 640, 768, 896, 1024};
inline constexpr std::size_t kColorLutNodes = kColorLutLevels.size() * kColorLutLevels.size() * kColorLutLevels.size();

/// The red, green and blue output of each node. The red input runs fastest through the nodes, the blue one slowest.
using ColorLutTable = std::array<float, 3 * kColorLutNodes>;

/// The calibration for one white balance. A file is a plain sequence of these, little-endian.
struct ColorLutRecord {
    float ratio;  ///< blue gain over red gain
    ColorLutTable highlight;
    ColorLutTable base;
};

/// Owns a read-only mapping of a whole file of records.
class ColorLutMapping {
public:
    ColorLutMapping(ColorLutRecord const* records, std::size_t count) : records_(records, Unmap{count}) {}

    std::span<ColorLutRecord const> records() const {
        return {records_.get(), records_ ? records_.get_deleter().count : 0};
    }

    /// Throws `std::out_of_range` beyond the last record.
    ColorLutRecord const& at(std::size_t index) const;

private:
    struct Unmap {
        std::size_t count;
        void operator()(ColorLutRecord const* records) const;
    };

    std::unique_ptr<ColorLutRecord const, Unmap> records_;
};

/// Throws `std::invalid_argument` unless the file can be mapped and holds one or more whole records.
ColorLutMapping map_color_lut_file(std::string const& path);

struct ColorLutFile {
    ColorLutMapping mapping;
    std::vector<float> ratios;  ///< of the records, never descending
};

/// Maps the file and checks the order of its records. Throws `std::invalid_argument`.
ColorLutFile load_color_lut_file(std::string const& path);
