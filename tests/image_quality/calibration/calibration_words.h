/*
 * Helpers that build calibration data as 32-bit words and turn words or bytes into strings.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace calibration_test {

using Words = std::vector<std::uint32_t>;

inline constexpr std::uint32_t kOne = 65536;  ///< in 16.16 fixed point
inline constexpr std::uint32_t kEnd = 0xffffffff;

inline std::string little_endian(Words const& words) {
    std::string bytes;
    for (std::uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(word >> shift);
    }
    return bytes;
}

inline std::string as_text(std::span<std::uint8_t const> bytes) { return {bytes.begin(), bytes.end()}; }

// The fields are not masked, so x must stay below 8192 and code below 128: defect(5, 1, 2) is
// 0x104005.
constexpr std::uint32_t defect(std::uint32_t x, std::uint32_t y, std::uint32_t code = 0) {
    return y << 20 | code << 13 | x;
}

}  // namespace calibration_test
