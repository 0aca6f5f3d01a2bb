#pragma once

#include <string>

#include "vestra/configuration.h"

/// Read a required key and force it into `min`..`max`, with a line in the log when it lay outside. The lower limit is
/// tested first, and NaN passes. The integer form compares in float and returns the value rounded to a float, so
/// that beyond 2^24 it may differ from the one written.
int get_int_clamped(Vestra::BlockConfiguration const& config, std::string const& key, int min, int max);
float get_float_clamped(Vestra::BlockConfiguration const& config, std::string const& key, float min, float max);

/// Returns `count` if it is 1 or 2, and throws `std::runtime_error` otherwise.
int checked_exposure_count(int count);
