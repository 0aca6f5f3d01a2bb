#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "color/awb/light_sources.h"
#include "runtime/numeric.h"

/// A grid over the chromaticity plane that says how plausible each colour is for a grey surface under one of a set
/// of lights. Columns run along red, rows along blue.
class ChromaWeightMap {
public:
    /// The grey world: every colour counts with weight 1.
    ChromaWeightMap() = default;

    /// `step` is the distance of two grid points on the scale of 1, finite and positive. A set without lights gives
    /// the grey world. Throws as `check_size` does.
    ChromaWeightMap(LightSourceSet const& lights, float step);

    /// Throws `std::length_error` if the map would not fit in the camera's address space.
    static void check_size(LightSourceSet const& lights, float step);

    /// The value at the grid point nearest to a chromaticity on `kChromaScale`. There is none above the last column
    /// or row, but what lies below the first counts in the first.
    std::optional<float> at(Chromaticity chroma) const {
        std::uint32_t const x = red_.index_of(chroma.r);
        std::uint32_t const y = blue_.index_of(chroma.b);
        if (x >= columns() || y >= rows()) return std::nullopt;
        return values_[x + columns() * y];
    }

    std::uint32_t columns() const { return red_.points; }
    std::uint32_t rows() const { return blue_.points; }
    std::span<float const> values() const { return values_; }

private:
    /// By default one point, which every share falls on.
    struct Axis {
        static Axis covering(std::span<float const> shares, float margin, float step);

        std::uint32_t index_of(float share) const { return saturate_cast<std::uint32_t>(offset + share * scale); }

        float first = 0;  ///< scale of 1
        std::uint32_t points = 1;
        float offset = 0;
        float scale = 0;
    };

    Axis red_;
    Axis blue_;
    std::vector<float> values_{1.0f};  ///< row by row
};
