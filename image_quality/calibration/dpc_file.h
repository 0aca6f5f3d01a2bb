#pragma once

#include <istream>
#include <string>
#include <vector>

#include "image_quality/calibration/calibration_file.h"
#include "image_quality/calibration/dpc_table.h"

// The defect-pixel file, in words: the version (0), the number of profiles and the table area (x0, x1, y0, y1). Each
// profile then has its analogue and digital gain (16.16), its number of entries, and the entries with their terminator.

class DpcFileError : public CalibrationFileError {
public:
    using CalibrationFileError::CalibrationFileError;
};

/// Replaces `tables` with the file's profiles, remapped to `calibration_area`. A damaged file throws `DpcFileError`:
/// `tables` is then unchanged if the fault is in the header, and else holds the profiles before the fault.
void read_dpc_tables(std::istream& file, DpcRectangle const& calibration_area, bool hflip, bool vflip,
                     std::vector<DpcTable>& tables);

/// The tables of one defect-pixel file, and which of them the hardware has.
class DpcFile {
public:
    /// Loads or reloads the file, after which no table is current. A failure is logged and kept as the error text, and
    /// adds a table without defects behind those that `read_dpc_tables` left.
    void load_dpc_file(std::string const& path, DpcRectangle const& calibration_area, bool hflip, bool vflip);

    /// The first table for `gain` or more, or else the last one; null for a file without profiles.
    DpcTable const* table_for(float gain) const;

    bool is_current(DpcTable const& defects) const { return &defects == current_; }
    void set_current(DpcTable const& defects) { current_ = &defects; }

    /// Empty when the last load succeeded.
    std::string const& error_text() const { return error_text_; }

private:
    std::vector<DpcTable> tables_;
    DpcTable const* current_ = nullptr;  ///< only ever compared
    std::string error_text_;
};
