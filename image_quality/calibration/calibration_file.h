#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <stdexcept>
#include <string>

// What the files of a unit's production calibration have in common.

/// A fault in a calibration file that the camera can live with.
class CalibrationFileError : public std::runtime_error {
public:
    CalibrationFileError(int log_level, std::string const& message) : runtime_error(message), log_level_(log_level) {}

    int log_level() const { return log_level_; }

private:
    int log_level_;
};

std::string missing_calibration_message(std::string const& path);

/// Fills `words` with 32-bit little-endian words; false when the file ends first.
bool read_calibration_words(std::istream& file, std::span<std::uint32_t> words);

/// The value of an unsigned 16.16 fixed-point word.
constexpr float from_fixed_16_16(std::uint32_t word) { return static_cast<float>(word) * 0x1p-16f; }
