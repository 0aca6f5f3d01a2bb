#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "image_quality/calibration/dpc_file.h"

// Any file either gives tables or a clean error; the first byte picks the flips.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    if (size == 0) return 0;
    bool const hflip = (data[0] & 1) != 0;
    bool const vflip = (data[0] & 2) != 0;
    std::istringstream file(std::string(reinterpret_cast<char const*>(data + 1), size - 1));
    std::vector<DpcTable> tables;
    try {
        read_dpc_tables(file, DpcRectangle{0, 1920, 0, 1080}, hflip, vflip, tables);
    } catch (DpcFileError const&) {
    }
    return 0;
}
