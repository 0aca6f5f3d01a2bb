/*
 * Compares a curve with a list of expected time and gain pairs and returns an assertion result
 * that prints both lists on failure.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "exposure/curve/exposure_curve.h"

/// Whether the curve has just these points, to five digits.
inline testing::AssertionResult has_points(exp_curve const& curve, std::vector<sensor_exposure> const& points) {
    // The tolerance scales with the expected value, so an expected 0 must match exactly.
    auto const near = [](float value, float expected) { return std::abs(value - expected) <= 1e-5f * expected; };
    bool same = curve.times.size() == points.size() && curve.gains.size() == points.size();
    // `same` stops the loop before lists of unequal length are indexed.
    for (std::size_t i = 0; same && i < points.size(); ++i) {
        same = near(curve.times[i], points[i].time) && near(curve.gains[i], points[i].gain);
    }
    return testing::AssertionResult(same)
           << "times " << testing::PrintToString(curve.times) << ", gains " << testing::PrintToString(curve.gains);
}
