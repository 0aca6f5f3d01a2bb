#pragma once

#include <cstdint>
#include <vector>

#include "types/hardware.h"

/// The white-balance gain registers of one sensor: red, green twice and blue, with seven fractional bits.
inline std::vector<RegisterField> gain_records(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return {{0x8219c, r, 0, 9, 0}, {0x821a4, g, 0, 9, 0}, {0x821ac, g, 0, 9, 0}, {0x821b4, b, 0, 9, 0}};
}
