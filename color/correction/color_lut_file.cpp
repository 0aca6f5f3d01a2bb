/*
 * Maps a file of calibration records read-only and hands them out in place, without copying the
 * tables. Loading maps the file first, then reads each record's ratio once to check the order and
 * collect the ratios. References into the records stay valid only while the mapping that owns them
 * lives, since its deleter unmaps the pages.
 */
#include "color/correction/color_lut_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

// One ratio and two tables of 3 * 14^3 = 8232 floats make 16465 floats, or 65860 bytes, so there
// is no padding.
static_assert(sizeof(ColorLutRecord) == 65860 && std::endian::native == std::endian::little,
              "records are read in place");

namespace {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::string const& path) : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (descriptor_ < 0) throw std::invalid_argument("Failed to open file " + path);
    }
    ReadOnlyFile(ReadOnlyFile const&) = delete;
    ReadOnlyFile& operator=(ReadOnlyFile const&) = delete;
    ~ReadOnlyFile() { ::close(descriptor_); }

    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

}  // namespace

void ColorLutMapping::Unmap::operator()(ColorLutRecord const* records) const {
    ::munmap(const_cast<ColorLutRecord*>(records), count * sizeof(ColorLutRecord));
}

ColorLutRecord const& ColorLutMapping::at(std::size_t index) const {
    if (index >= records().size()) throw std::out_of_range("Out of range");
    return records()[index];
}

ColorLutMapping map_color_lut_file(std::string const& path) {
    // Closing the descriptor on return leaves the mapping intact.
    ReadOnlyFile const file(path);
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0) throw std::invalid_argument("Failed to stat file " + path);
    if (status.st_size % sizeof(ColorLutRecord) != 0) throw std::invalid_argument("Invalid file format " + path);

    // An empty file cannot be mapped, and neither can one beyond the camera's address space.
    auto const size = static_cast<std::size_t>(status.st_size);
    // A size of 0 passes the remainder test above and is refused here, because mmap fails for
    // length 0.
    void const* address = std::in_range<std::uint32_t>(status.st_size)
                              ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.descriptor(), 0)
                              : MAP_FAILED;
    if (address == MAP_FAILED) throw std::invalid_argument("Failed to mmap file " + path);
    return {static_cast<ColorLutRecord const*>(address), size / sizeof(ColorLutRecord)};
}

ColorLutFile load_color_lut_file(std::string const& path) {
    ColorLutFile file{map_color_lut_file(path), {}};
    for (ColorLutRecord const& record : file.mapping.records()) {
        // NaN needs its own test, as it compares false with everything and would pass the order
        // test. Equal ratios are accepted.
        if (std::isnan(record.ratio) || (!file.ratios.empty() && record.ratio < file.ratios.back())) {
            throw std::invalid_argument("Color correction data should be sorted on rb ratio.");
        }
        file.ratios.push_back(record.ratio);
    }
    return file;
}
