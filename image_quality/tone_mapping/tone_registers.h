#pragma once

#include <cstddef>

#include "image_quality/tone_mapping/tone_tuning.h"
#include "runtime/register_list.h"

/// The local filter has this many scales, and needs a sigma for each.
inline constexpr std::size_t kToneFilterScales = 4;

/// A stretch offset (0 to 1) as the hardware takes it, on a 24-bit scale.
int stretch_offset_code(float offset);

/// Appends what every tone mapping sets: local contrast, black stretch, the gain table's axis and the luma weights.
void add_tone_registers(RegisterList& registers, ToneTuning const& tuning, float local_contrast_gain,
                        float stretch_offset);

/// Appends the local filter's program. `linear_end` is where the linear part of the companding curve ends (above 0, up
/// to 1), and `threshold_scale` multiplies the tuning's contrast threshold.
void add_tone_filter_registers(RegisterList& registers, ToneTuning::Filter const& tuning, float linear_end,
                               float threshold_scale);

/// Appends the records that switch the local filter off.
void add_tone_filter_off_registers(RegisterList& registers);
