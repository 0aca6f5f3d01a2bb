#pragma once

#include "runtime/short_table.h"

/// A user's setting of 0 to 100, mapped through its values at 0, 50 and 100; one beyond an end counts as that end.
inline float from_setting(int setting, float at_0, float at_50, float at_100) {
    static ShortTable table;  // kept, so that a frame allocates nothing; blocks run on one thread
    return table.interp(static_cast<float>(setting), {0, 50, 100}, {at_0, at_50, at_100});
}
