#include "image_quality/calibration/ffc_file.h"

#include <array>
#include <fstream>

#include "runtime/numeric.h"

namespace {

constexpr std::uint32_t kSupportedVersion = 2;

enum HeaderWord { kVersion = 0, kFirstFactor = 5, kSecondFactor, kGainShift, kHeaderWords };

}  // namespace

FfcCalibration read_ffc_file(std::istream& file, std::span<std::uint8_t> buffer) {
    std::array<std::uint32_t, kHeaderWords> header{};
    bool const complete = read_calibration_words(file, header);
    float const reference_gain = from_fixed_16_16(header[kFirstFactor]) * from_fixed_16_16(header[kSecondFactor]);
    if (!complete || header[kVersion] != kSupportedVersion || reference_gain == 0) {
        throw std::runtime_error("Unsupported file format");
    }

    file.read(reinterpret_cast<char*>(buffer.data()), saturate_cast<std::streamsize>(buffer.size()));
    return {reference_gain, header[kGainShift], /*table_cut=*/file.peek() != std::istream::traits_type::eof()};
}

FfcCalibration read_ffc_file(std::string const& path, std::span<std::uint8_t> buffer) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw FfcFileError(2, missing_calibration_message(path));
    return read_ffc_file(file, buffer);
}
