#pragma once

#include <initializer_list>
#include <vector>

#include "vestra/algo_helpers.h"

/// A table of a few points that change from call to call, such as a ramp between two levels of this frame. It keeps
/// its storage, so that once warm a lookup allocates nothing.
class ShortTable {
public:
    float interp(float x, std::initializer_list<float> xs, std::initializer_list<float> ys) {
        xs_.assign(xs);
        ys_.assign(ys);
        return AlgoHelpers::interp(x, xs_, ys_);
    }

private:
    std::vector<float> xs_;
    std::vector<float> ys_;
};
