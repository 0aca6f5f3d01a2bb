#pragma once

#include <cstddef>
#include <cstdint>

#include "image_quality/noise_filter/tuning.h"
#include "runtime/register_list.h"
#include "types/hardware.h"
#include "types/noise.h"

namespace noise_filter {

/// The hardware has room for this many FIR images.
inline constexpr int kMaxFirImages = 8;

/// The bytes from one register of a bank to the next.
inline constexpr std::uint32_t kBankStride = 4;

/// What the registers depend on, beside the tuning and the noise curves.
struct FilterState {
    int fir_count = 0;
    std::uint32_t runs = 0;  ///< that have published registers
    float snr = 30;          ///< dB
    float tnf_strength = 1;  ///< the user's, 0..1
    float snf_strength = 1;
    bool discard_short = false;
    sequence_tnf scales{2, 2, 2, 2};  ///< as the daemon was last told
};

// The fields that are the same for every exposure.

/// The fields that never change.
void write_static_registers(RegisterList& registers);

/// The fields that follow the tuning alone.
void write_settings_registers(RegisterList& registers, Tuning const& tuning);

/// The fields that follow the SNR, the user's strengths and the first exposure's fixed-pattern noise.
void write_common_filter_registers(RegisterList& registers, Tuning const& tuning, FilterState const& state,
                                   snr_rgb const& curves);

/// Overrides the blend weights so that a developer can see where each FIR image lands. It must come last.
void write_fir_order_debug_registers(RegisterList& registers, TemporalTuning const& tuning, FilterState const& state);

// The fields of one exposure.

/// How one exposure's noise is fitted into the hardware's tables.
struct NoiseScaling {
    float max_noise;
    int common_shift;
    int extra_shift;  ///< 0 unless this is the noisier exposure
    float stage_rate;
};

/// The temporal stages with their noise tables, and the spatial gains that depend on the scale of those tables.
void write_exposure_filter_registers(RegisterList& registers, Tuning const& tuning, FilterState const& state,
                                     snr_rgb const& curves, NoiseScaling const& scaling);

/// The codes over which an exposure is used.
struct MergeRange {
    int lo;
    int hi;
};

/// Whether the short exposure contributes anything above the long one's top level.
bool short_exposure_in_use(FilterState const& state, float long_level);

/// How one of two exposures takes part in the merge, and which FIR images are its own.
MergeRange write_merge_registers(RegisterList& registers, TemporalTuning const& tuning, FilterState const& state,
                                 bool is_long, float long_level);

/// Every exposure's list needs the ranges of both.
void write_merge_range(RegisterList& registers, std::size_t exposure, MergeRange range);

}  // namespace noise_filter
