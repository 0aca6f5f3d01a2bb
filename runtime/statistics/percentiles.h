#pragma once

#include <cstdint>
#include <span>

/// The number of pixels in a histogram.
std::uint64_t pixel_count(std::span<std::uint32_t const> bins);

/// Finds where each of the ascending `fractions` of the pixels lies, in one walk, and writes as many `positions`.
///
/// Bin k covers the positions k - 1 to k, so they start at -1; the tunings are made for that. A fraction that no bin
/// exceeds gets the end of the last bin, and one out of order is placed from its predecessor's bin on.
void percentile_positions(std::span<std::uint32_t const> bins, std::span<float const> fractions,
                          std::span<float> positions);
