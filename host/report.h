#pragma once

#include <string>

#include "host/camera.h"

namespace Pxud {

/// Prints a run on standard output: every frame as CSV, or a table for a person with a row per half second.
class Report {
public:
    explicit Report(bool csv) : csv_(csv) {}

    /// The table shows it in its next row.
    void note(std::string const& change);

    /// To be called after each frame.
    void print(int frame, Camera const& camera);

private:
    bool csv_;
    std::string changes_;
};

}  // namespace Pxud
