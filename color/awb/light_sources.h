#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "types/picture.h"
#include "vestra/configuration.h"

/// The shares of red and of blue in a colour; green is the rest. The statistics give them of `kChromaScale`, the
/// configuration of 1.
struct Chromaticity {
    float r = 0;
    float b = 0;

    Chromaticity scaled(float factor) const { return {r * factor, b * factor}; }
};

inline constexpr float kChromaScale = 512;

/// The squared distance of two chromaticities on the scale of 1. Green against magenta counts twice as far as warm
/// against cool, since real light varies much less that way.
float chroma_distance_sq(Chromaticity first, Chromaticity second);

/// The gains that make a chromaticity on `kChromaScale` grey. The smallest of them is 1.
awb_gains neutralising_gains(Chromaticity chroma);

/// Whether a chromaticity on `kChromaScale` and the gains that make it grey are finite.
bool neutralises_finitely(Chromaticity chroma);

/// The lights that the camera expects. Each list has one element for each light.
struct LightSourceSet {
    /// Reads the keys of the group `name`. Throws `std::invalid_argument` for unequal lists, and for numbers that are
    /// not finite or that make the lights' chromaticities or their map's reach on `kChromaScale` infinite.
    static LightSourceSet read(Vestra::BlockConfiguration const& config, std::string const& name);

    /// The error for a set of this name with numbers, or numbers that they lead to, that are not finite.
    static std::invalid_argument not_finite(std::string const& name);

    std::size_t size() const { return names.size(); }
    Chromaticity chromaticity(std::size_t index) const { return {wb_r[index], wb_b[index]}; }

    /// The first light of this name.
    std::optional<std::size_t> find(std::string_view illuminant) const;

    /// A set of just one of the lights.
    LightSourceSet only(std::size_t index, std::string set_name) const;

    /// How far the weight map reaches beyond the outermost lights: twice the largest spread times its weight.
    float map_margin() const;

    std::vector<float> wb_r;  ///< scale of 1
    std::vector<float> wb_b;
    std::vector<float> std;  ///< spread, in the same unit
    std::vector<float> weight;
    std::vector<std::string> names;
    std::string name;
};
