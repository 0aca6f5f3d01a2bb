/*
 * Loads per-gain tables from a binary calibration file and picks one for a requested gain. The
 * header comes first, and its area is compared with the calibration area; then each profile is
 * read, checked and remapped before it joins the list. Format faults are thrown as DpcFileError,
 * which load_dpc_file turns into a log line and a stored message, so they do not reach its caller.
 */
#include "image_quality/calibration/dpc_file.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "vestra/log.h"

namespace {

constexpr std::uint32_t kSupportedVersion = 0;
constexpr char kInvalidProfileData[] = "Invalid DPC profile data.";

struct Header {
    std::int32_t profile_count;
    DpcRectangle table_area;
};

[[noreturn]] void reject(std::string const& message) { throw DpcFileError(1, message); }

std::string corners(DpcRectangle const& area) {
    using std::to_string;
    return '[' + to_string(area.x0) + ", " + to_string(area.y0) + ", " + to_string(area.x1) + ", " +
           to_string(area.y1) + ']';
}

// Measures by seeking to the end and back, so the next read continues where it was.
std::streamoff bytes_left(std::istream& file) {
    std::streampos const here = file.tellg();
    std::streampos const end = file.seekg(0, std::ios::end).tellg();
    file.seekg(here);
    return end - here;
}

Header read_header(std::istream& file) {
    std::array<std::uint32_t, 6> words{};
    if (!read_calibration_words(file, words)) reject("Invalid DPC file header.");

    auto const [version, profile_count, x0, x1, y0, y1] = words;
    if (version != kSupportedVersion) reject("Invalid DPC file format: " + std::to_string(version));
    return {static_cast<std::int32_t>(profile_count),
            {static_cast<std::int32_t>(x0), x1, static_cast<std::int32_t>(y0), y1}};
}

/// The entries are as the file has them.
DpcTable read_profile(std::istream& file) {
    std::array<std::uint32_t, 3> words{};
    if (!read_calibration_words(file, words)) reject("Invalid DPC profile header.");
    auto const [analogue_gain, digital_gain, entry_count] = words;

    // Checked before allocating, so a damaged count cannot demand gigabytes of memory.
    if (entry_count > bytes_left(file) / std::streamoff{sizeof kDpcTerminator}) reject(kInvalidProfileData);
    std::vector<std::uint32_t> entries(entry_count);
    if (!read_calibration_words(file, entries)) reject(kInvalidProfileData);
    // back() needs an entry, so emptiness is tested first; the smallest valid profile is the
    // terminator alone.
    if (entries.empty() || entries.back() != kDpcTerminator) reject("Invalid DPC profile termination.");

    float const again = from_fixed_16_16(analogue_gain);
    float const dgain = from_fixed_16_16(digital_gain);
    // Gain words of 0x20000 and 0x18000 are 2.0 and 1.5, giving a total of 3.0 for table_for to
    // compare.
    return {again, dgain, again * dgain, std::move(entries)};
}

}  // namespace

void read_dpc_tables(std::istream& file, DpcRectangle const& calibration_area, bool hflip, bool vflip,
                     std::vector<DpcTable>& tables) {
    auto const [profile_count, table_area] = read_header(file);
    if (table_area.x1 < calibration_area.x1 || table_area.y1 < calibration_area.y1) {
        reject("Calibration area is not covered by the table area. Table: " + corners(table_area) +
               " Calib: " + corners(calibration_area));
    }

    tables.clear();
    for (std::int32_t i = 0; i < profile_count; ++i) {
        DpcTable profile = read_profile(file);
        try {
            profile.data = remap_dpc_table(profile.data, table_area, calibration_area, hflip, vflip);
        } catch (std::out_of_range const&) {
            // Translated because the handler in load_dpc_file catches only DpcFileError.
            reject(kInvalidProfileData);
        }
        tables.push_back(std::move(profile));
    }
}

void DpcFile::load_dpc_file(std::string const& path, DpcRectangle const& calibration_area, bool hflip, bool vflip) {
    current_ = nullptr;
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) throw DpcFileError(3, missing_calibration_message(path));
        read_dpc_tables(file, calibration_area, hflip, vflip, tables_);
        error_text_.clear();
    } catch (DpcFileError const& error) {
        error_text_ = error.what();
        Vestra::ilog(error.log_level()) << error_text_ << std::endl;
        // Leaves the list non-empty, so table_for does not return null after a failure.
        tables_.emplace_back();
    }
}

DpcTable const* DpcFile::table_for(float gain) const {
    if (tables_.empty()) return nullptr;
    auto const found = std::ranges::find_if(tables_, [gain](DpcTable const& defects) { return defects.tgain >= gain; });
    return found != tables_.end() ? &*found : &tables_.back();
}
