#include <array>
#include <cstdint>
#include <sstream>
#include <string>

#include "image_quality/calibration/ffc_file.h"

// Any file either gives a calibration whose table fits the buffer, or a clean error.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::istringstream file(std::string(reinterpret_cast<char const*>(data), size));
    std::array<std::uint8_t, 1024> buffer{};
    try {
        FfcCalibration const calibration = read_ffc_file(file, buffer);
        if (!(calibration.reference_gain > 0)) __builtin_trap();
    } catch (std::runtime_error const&) {
    }
    return 0;
}
