#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "vestra/algo_helpers.h"

/// The values of `AlgoHelpers::linspace` or `logspace`, kept for as long as the arguments stay the same: an input
/// that rarely changes then costs no allocation on each frame.
class CachedSpacing {
public:
    std::vector<float> const& linspace(float start, float stop, unsigned n, bool endpoint) {
        if (changed({start, stop, endpoint ? 1.0f : 0.0f, 0}, n))
            values_ = AlgoHelpers::linspace(start, stop, n, endpoint);
        return values_;
    }

    std::vector<float> const& logspace(float start, float stop, unsigned n, float base) {
        if (changed({start, stop, base, 1}, n)) values_ = AlgoHelpers::logspace(start, stop, n, base);
        return values_;
    }

private:
    using Key = std::array<float, 4>;  // start, stop, the flag or base, and which spacing

    bool changed(Key const& key, unsigned n) {
        bool const same = key == key_ && n == count_ && !std::isnan(key[0]) && !std::isnan(key[1]);
        key_ = key;
        count_ = n;
        return !same;
    }

    std::vector<float> values_;
    Key key_{NAN, NAN, NAN, NAN};
    unsigned count_ = 0;
};
