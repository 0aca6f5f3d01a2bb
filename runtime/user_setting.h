#pragma once

#include <vector>

#include "vestra/algo_helpers.h"

/// A user's setting of 0 to 100, mapped through its values at 0, 50 and 100; one beyond an end counts as that end.
inline float from_setting(int setting, float at_0, float at_50, float at_100) {
    static std::vector<float> const kSettings{0, 50, 100};
    static std::vector<float> values(3);  // kept, so that a frame allocates nothing; blocks run on one thread
    values = {at_0, at_50, at_100};
    return AlgoHelpers::interp(static_cast<float>(setting), kSettings, values);
}
