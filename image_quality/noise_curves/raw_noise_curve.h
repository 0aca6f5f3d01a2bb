#pragma once

#include <cstddef>

#include "runtime/noise/noise_model.h"

/// A 16-bit sensor has no more levels than this. A block that is asked for more publishes nothing.
inline constexpr int kMaxSnrPoints = 65536;

/// Fills in the noise of `record` at each of the curve's signal levels.
inline void fill_raw_noise(snr_raw& curve, noise_data const& record) {
    curve.fpn.resize(curve.signal.size());
    curve.temporal.resize(curve.signal.size());
    for (std::size_t i = 0; i < curve.signal.size(); ++i) {
        curve.fpn[i] = fixed_pattern_noise_sigma(curve.signal[i], record);
        curve.temporal[i] = temporal_noise_sigma(curve.signal[i], record);
    }
}
