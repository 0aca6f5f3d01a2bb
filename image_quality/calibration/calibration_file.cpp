/*
 * Fills word buffers straight from a calibration file's bytes and words the message for a file
 * that is missing.
 */
#include "image_quality/calibration/calibration_file.h"

#include <bit>

static_assert(std::endian::native == std::endian::little, "calibration words are read and sent without swapping");

std::string missing_calibration_message(std::string const& path) {
    return "Missing unit production calibration: File " + path + " does not exist.";
}

bool read_calibration_words(std::istream& file, std::span<std::uint32_t> words) {
    // A short read sets failbit, so a partly filled span yields false.
    return !file.read(reinterpret_cast<char*>(words.data()), static_cast<std::streamsize>(words.size_bytes())).fail();
}
