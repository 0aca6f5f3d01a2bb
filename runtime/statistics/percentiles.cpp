/*
 * Turns histogram counts into fractional bin positions in one forward walk.
 */
#include "runtime/statistics/percentiles.h"

#include <cstddef>
#include <numeric>

// The 64-bit start value keeps the sum from wrapping at 32 bits.
std::uint64_t pixel_count(std::span<std::uint32_t const> bins) {
    return std::accumulate(bins.begin(), bins.end(), std::uint64_t{0});
}

void percentile_positions(std::span<std::uint32_t const> bins, std::span<float const> fractions,
                          std::span<float> positions) {
    auto const total = static_cast<float>(pixel_count(bins));
    std::size_t bin = 0;
    std::int64_t below = 0;
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        float const target = total * fractions[i];
        // Empty bins are skipped, so the division below never meets a zero.
        while (bin < bins.size() && !(target < static_cast<float>(below + bins[bin]) && bins[bin] != 0)) {
            below += bins[bin++];
        }
        // Bins {2, 2} and fraction 0.75: target 3, bin 1, position 0.5.
        positions[i] = static_cast<float>(bin) - 1;
        if (bin < bins.size()) positions[i] += (target - static_cast<float>(below)) / static_cast<float>(bins[bin]);
    }
}
