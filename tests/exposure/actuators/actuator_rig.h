#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/block_rig.h"

/// From 2^-10 to 2^-5 only the time rises, then up to 2^-1 only the gain: from 1/1024 s to 1/32 s, gain 1 to 16.
inline exp_curve const kPowersOfTwo{{1.f / 1024, 1.f / 32, 1.f / 32}, {1, 1, 16}};

/// What the last run published on "sensor_exposure_out"; empty when it published nothing.
inline std::vector<sensor_exposure> published_exposures(BlockRig const& rig) {
    auto const array = rig.fresh_output<sensor_exposure_array>("sensor_exposure_out");
    if (!array) return {};
    return {array->span().begin(), array->span().end()};
}

/// One frame that brings a wanted exposure.
inline BlockRig& step(BlockRig& rig, int frame, float wanted_log2) {
    return rig.feed("frame_time_in", frame_time(frame)).feed("exposure_short_log2", wanted_log2).run();
}

/// Relative to the expected values.
inline auto Exposure(float time, float gain) {
    using testing::Field;
    using testing::FloatNear;
    return testing::AllOf(Field(&sensor_exposure::time, FloatNear(time, std::abs(time) * 1e-5f)),
                          Field(&sensor_exposure::gain, FloatNear(gain, std::abs(gain) * 1e-5f)));
}
