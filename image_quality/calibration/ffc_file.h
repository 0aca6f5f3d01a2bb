#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string>

#include "image_quality/calibration/calibration_file.h"

// The flat-field file: a header of eight words, then the hardware's table up to the end of the file. The words are the
// version (2), four that mean nothing here, the two 16.16 factors of the reference gain, and the gain shift.

class FfcFileError : public CalibrationFileError {
public:
    using CalibrationFileError::CalibrationFileError;
};

struct FfcCalibration {
    float reference_gain = 1;      ///< the sensor gain that counts as unity; positive
    std::uint32_t gain_shift = 0;  ///< bits by which the gain registers are shifted right; not limited
    bool table_cut = false;        ///< the table was longer than the buffer
};

/// Copies as much of the file's table as fits to the start of `buffer`. A bad header throws `std::runtime_error` and
/// leaves the buffer alone.
FfcCalibration read_ffc_file(std::istream& file, std::span<std::uint8_t> buffer);

/// The same by path. Throws `FfcFileError` when the file cannot be opened.
FfcCalibration read_ffc_file(std::string const& path, std::span<std::uint8_t> buffer);
