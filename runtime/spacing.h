#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vestra/algo_helpers.h"

/// The first `N` values of a spacing in a fixed-size array, for knots and levels that are made once. The framework
/// gives as many as it is asked for; zeros would stand for any it left out.
template <std::size_t N>
std::array<float, N> fixed_size(std::vector<float> const& values) {
    std::array<float, N> fixed{};
    std::copy_n(values.begin(), std::min(values.size(), N), fixed.begin());
    return fixed;
}

/// The values of `AlgoHelpers::linspace` or `logspace`, kept for as long as the arguments stay the same: an input
/// that rarely changes then costs no allocation on each frame.
class CachedSpacing {
public:
    std::vector<float> const& linspace(float start, float stop, unsigned n, bool endpoint) {
        return cached(key_of(start, stop, endpoint ? 1.0f : 0.0f, 0, n),
                      [&] { return AlgoHelpers::linspace(start, stop, n, endpoint); });
    }

    std::vector<float> const& logspace(float start, float stop, unsigned n, float base) {
        return cached(key_of(start, stop, base, 1, n), [&] { return AlgoHelpers::logspace(start, stop, n, base); });
    }

private:
    /// The arguments bit for bit, so that -0 is not taken for 0, and which spacing it was; none for NaN, which is
    /// computed again every time.
    using Key = std::array<std::uint32_t, 5>;

    static Key key_of(float start, float stop, float flag_or_base, std::uint32_t spacing, unsigned n) {
        if (start != start || stop != stop) return kNone;
        return {std::bit_cast<std::uint32_t>(start), std::bit_cast<std::uint32_t>(stop),
                std::bit_cast<std::uint32_t>(flag_or_base), spacing, n};
    }

    static constexpr Key kNone{0, 0, 0, 2, 0};  // no spacing is number 2

    /// The key is kept only once the values are made.
    template <class Make>
    std::vector<float> const& cached(Key const& key, Make const& make) {
        if (key == kNone || key != key_) {
            values_ = make();
            key_ = key;
        }
        return values_;
    }

    std::vector<float> values_;
    Key key_ = kNone;
};
