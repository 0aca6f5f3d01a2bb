#pragma once

#include <ostream>
#include <vector>

#include "types/noise.h"

/// The standard deviation of the noise at a signal level, both in raw levels.
float temporal_noise_sigma(float level, noise_data const& record);
float fixed_pattern_noise_sigma(float level, noise_data const& record);

/// The same for each level.
std::vector<float> temporal_noise_sigma(std::vector<float> const& levels, noise_data const& record);
std::vector<float> fixed_pattern_noise_sigma(std::vector<float> const& levels, noise_data const& record);

/// Whether every float of the model is finite. The integers and the number of records are not examined.
bool is_valid(noise_properties const& model);

/// Whether the model holds the records that its blend and its long-exposure index call for.
bool has_required_records(noise_properties const& model);

/// With two exposures, the record that is not the long one's.
inline std::size_t index_short_exposure(noise_properties const& model) {
    return model.index_long_exposure == 0 ? 1 : 0;
}

/// Writes every field on one line.
std::ostream& operator<<(std::ostream& out, noise_properties const& model);

/// Copies `source` so that the records of `destination` live in `storage`, whose capacity is reused.
noise_properties& copy_noise_properties(noise_properties& destination, noise_properties const& source,
                                        std::vector<noise_data>& storage);
