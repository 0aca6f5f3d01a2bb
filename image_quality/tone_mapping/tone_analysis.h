#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image_quality/tone_mapping/tone_tuning.h"
#include "types/noise.h"
#include "vestra/algo_helpers.h"

/// The filter weights of one frame, with the user's responsiveness applied to every half time.
struct TonePace {
    AlgoHelpers::TimestampTimer const& timer;
    float half_time_multiplier;

    float alpha(float half_time) const { return timer.get_alpha(half_time * half_time_multiplier); }
};

/// Whether a curve is finite and has a range. The functions below take no others.
bool is_usable_for_tone_mapping(weber_curve const& weber);
bool is_usable_for_tone_mapping(snr_raw const& noise);

/// Finds how much gain a picture asks for: the steepest line from the origin to its cumulative histogram, on the
/// linear scale. That is the largest gain that histogram equalisation would give to any level.
class ToneGainSearch {
public:
    struct Result {
        float gain;
        float level;  ///< where that gain applies, on the linear scale of the companding curve
    };

    /// The `bins` span the codes of `weber` and hold at least one pixel.
    Result run(std::span<std::uint32_t const> bins, weber_curve const& weber);

private:
    void place_bins(std::size_t count, weber_curve const& weber);

    weber_curve weber_;          ///< that the bins were placed on; it seldom changes
    std::vector<float> codes_;   ///< of each bin
    std::vector<float> levels_;  ///< the same on the linear scale
};

/// The gain that brings the noise at a linear `level` of `weber` up to `acceptancy` of the signal range.
float noise_limited_gain(float level, weber_curve const& weber, snr_raw const& noise, float acceptancy);

/// Follows by how much motion has cut the exposure time: upwards at once, downwards over some hundred runs.
float next_motion_ratio(float ratio, float unchanged_time, float applied_time);

/// Three levels of a picture, linear and from 0 to 1.
struct StretchLevels {
    float low;
    float high;
    float median;
};

/// The levels at the first three `percentiles` (low, high, median), which must exist.
StretchLevels stretch_levels(std::span<std::uint32_t const> bins, weber_curve const& weber,
                             std::span<float const> percentiles);

/// Follows the level at which the picture's darkest pixels begin.
class BlackStretch {
public:
    /// One step of the filters. Returns the level to subtract, from 0 to 1.
    float update(StretchLevels const& levels, float snr, float exposure_factor, ToneTuning::Stretch const& tuning,
                 TonePace const& pace);

private:
    float level_ = 0;
    float ratio_ = 0;  ///< of the low level to `level_`
    float exposure_factor_ = 1;
};
