#include "image_quality/calibration/dpc_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <numeric>
#include <utility>

namespace {

/// The mirror image of each neighbour code.
using CodeMirror = std::array<std::uint8_t, 74>;

constexpr CodeMirror exchanging(std::initializer_list<std::pair<int, int>> pairs) {
    CodeMirror mirror{};
    std::iota(mirror.begin(), mirror.end(), 0);
    for (auto const& [one, other] : pairs) std::swap(mirror[one], mirror[other]);
    return mirror;
}

constexpr CodeMirror kHorizontalMirror = exchanging({
    {9, 10},  {11, 12}, {13, 14}, {15, 16}, {17, 19}, {20, 22}, {23, 25}, {27, 29}, {31, 32},
    {34, 35}, {36, 37}, {40, 41}, {47, 49}, {50, 62}, {51, 64}, {52, 63}, {53, 72}, {54, 71},
    {55, 73}, {56, 69}, {57, 68}, {58, 70}, {59, 65}, {60, 67}, {61, 66},
});

constexpr CodeMirror kVerticalMirror = exchanging({
    {9, 11},  {10, 12}, {13, 15}, {14, 16}, {17, 23}, {18, 24}, {19, 25}, {20, 22}, {26, 30},
    {31, 34}, {32, 35}, {38, 39}, {42, 43}, {44, 46}, {50, 70}, {51, 68}, {52, 69}, {53, 66},
    {54, 67}, {55, 65}, {56, 63}, {57, 64}, {58, 62}, {59, 73}, {60, 71}, {61, 72},
});

// This is one flip after the other, except that it exchanges 20 and 22 as each of them does.
constexpr CodeMirror kDoubleMirror = exchanging({
    {9, 12},  {10, 11}, {13, 16}, {14, 15}, {17, 25}, {18, 24}, {19, 23}, {20, 22}, {26, 30}, {27, 29},
    {31, 35}, {32, 34}, {36, 37}, {38, 39}, {40, 41}, {42, 43}, {44, 46}, {47, 49}, {50, 58}, {51, 57},
    {52, 56}, {53, 61}, {54, 60}, {55, 59}, {62, 70}, {63, 69}, {64, 68}, {65, 73}, {66, 72}, {67, 71},
});

/// An unpacked entry, wide enough for any arithmetic with a rectangle.
struct Defect {
    static constexpr std::int64_t kLastColumn = 0x1fff;
    static constexpr std::int64_t kLastRow = 0xfff;

    explicit Defect(std::uint32_t entry) : x(entry & kLastColumn), y(entry >> 20), code((entry >> 13) & 0x7f) {}

    bool fits_an_entry() const { return x >= 0 && x <= kLastColumn && y >= 0 && y <= kLastRow; }
    std::uint32_t entry() const { return static_cast<std::uint32_t>(y << 20 | code << 13 | x); }

    std::int64_t x;
    std::int64_t y;
    std::uint32_t code;
};

/// Mirrors for one flip or both, so that a table in raster order stays in raster order.
void flip(std::vector<Defect>& defects, DpcRectangle const& area, bool hflip, bool vflip) {
    CodeMirror const& mirror = hflip && vflip ? kDoubleMirror : hflip ? kHorizontalMirror : kVerticalMirror;
    for (Defect& defect : defects) {
        if (hflip) defect.x = area.x1 - defect.x;
        if (vflip) defect.y = area.y1 - defect.y;
        defect.code = mirror.at(defect.code);
    }
    std::erase_if(defects, [&](Defect const& defect) { return !defect.fits_an_entry() || defect.y > area.y1; });

    if (hflip) std::ranges::reverse(defects);
    if (hflip != vflip) std::ranges::stable_sort(defects, {}, &Defect::y);
}

/// The far edges are unsigned, so a negative position lies beyond them.
bool contains(DpcRectangle const& area, std::int64_t x, std::int64_t y) {
    return x >= area.x0 && y >= area.y0 && static_cast<std::uint32_t>(x) <= area.x1 &&
           static_cast<std::uint32_t>(y) <= area.y1;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, DpcTable const& defects) {
    return out << "DpcTable(again = " << defects.again << ", dgain = " << defects.dgain << ", tgain = " << defects.tgain
               << ", data = " << defects.data.data() << ", size = " << defects.data.size() << ')';
}

std::vector<std::uint32_t> remap_dpc_table(std::span<std::uint32_t const> entries, DpcRectangle const& table_area,
                                           DpcRectangle const& calibration_area, bool hflip, bool vflip) {
    std::vector<Defect> defects;
    for (std::uint32_t entry : entries) {
        if (entry != kDpcTerminator) defects.emplace_back(entry);
    }
    if (hflip || vflip) flip(defects, table_area, hflip, vflip);

    std::vector<std::uint32_t> remapped;
    for (Defect defect : defects) {
        defect.x += table_area.x0;
        defect.y += table_area.y0;
        if (!contains(calibration_area, defect.x, defect.y)) continue;

        defect.x -= calibration_area.x0;
        defect.y -= calibration_area.y0;
        if (defect.fits_an_entry() && defect.entry() != kDpcTerminator) remapped.push_back(defect.entry());
    }
    remapped.push_back(kDpcTerminator);
    return remapped;
}

std::size_t write_dpc_table(DpcTable const& defects, std::span<std::uint8_t> buffer) {
    constexpr std::size_t kEntrySize = sizeof kDpcTerminator;
    std::size_t const entries = std::min(defects.data.size(), buffer.size() / kEntrySize);
    std::memcpy(buffer.data(), defects.data.data(), entries * kEntrySize);
    std::memcpy(&buffer[(entries - 1) * kEntrySize], &kDpcTerminator, kEntrySize);
    return defects.data.size() - entries;
}
