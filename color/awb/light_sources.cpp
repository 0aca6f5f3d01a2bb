#include "color/awb/light_sources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "runtime/numeric.h"

float chroma_distance_sq(Chromaticity first, Chromaticity second) {
    auto const warmth = [](Chromaticity chroma) { return chroma.r - chroma.b; };
    auto const tint = [](Chromaticity chroma) { return static_cast<float>(2 * (chroma.r + chroma.b) - 1.0 / 3); };
    float const u = warmth(first) - warmth(second);
    float const v = tint(first) - tint(second);
    return v * v + u * u;
}

awb_gains neutralising_gains(Chromaticity chroma) {
    float const green = std::max(kChromaScale - chroma.r - chroma.b, 1.0f);
    float const red_gain = green / std::max(chroma.r, 1.0f);
    float const blue_gain = green / std::max(chroma.b, 1.0f);
    float const smallest = std::min({red_gain, blue_gain, 1.0f});
    return {red_gain / smallest, 1 / smallest, blue_gain / smallest};
}

bool neutralises_finitely(Chromaticity chroma) {
    awb_gains const gains = neutralising_gains(chroma);
    return all_finite({chroma.r, chroma.b, gains.r, gains.g, gains.b});
}

namespace {

/// Whether what the lights give on the statistics' scale stays finite: each chromaticity and the gains that make it
/// neutral, each spread times its weight, and the weight map's reach on both sides.
bool scales_finitely(LightSourceSet const& set) {
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (!std::isfinite(set.std[i] * set.weight[i])) return false;
        if (!neutralises_finitely(set.chromaticity(i).scaled(kChromaScale))) return false;
    }
    float const margin = set.map_margin();
    if (!std::isfinite(margin)) return false;
    return std::ranges::all_of(std::array{&set.wb_r, &set.wb_b}, [&](std::vector<float> const* shares) {
        return std::ranges::all_of(*shares, [&](float share) {
            return std::isfinite(kChromaScale * share) && std::isfinite(kChromaScale * (share - margin)) &&
                   std::isfinite(kChromaScale * (share + margin));
        });
    });
}

}  // namespace

LightSourceSet LightSourceSet::read(Vestra::BlockConfiguration const& config, std::string const& name) {
    LightSourceSet set;
    set.name = name;
    set.std = config.getFloatVector(name + ".std");
    set.weight = config.getFloatVector(name + ".weight");
    set.wb_r = config.getFloatVector(name + ".wb_r");
    set.wb_b = config.getFloatVector(name + ".wb_b");
    set.names = config.getStringVector(name + ".illuminants");

    auto const lists = {&set.std, &set.weight, &set.wb_r, &set.wb_b};
    if (!std::ranges::all_of(lists, [&](auto const* list) { return list->size() == set.size(); })) {
        throw std::invalid_argument("AWB: conf_" + name + ": All vectors must be of same length!");
    }
    if (!std::ranges::all_of(lists, [](auto const* list) { return all_finite(*list); }) || !scales_finitely(set)) {
        throw not_finite(name);
    }
    return set;
}

std::invalid_argument LightSourceSet::not_finite(std::string const& name) {
    return std::invalid_argument("AWB: conf_" + name + ": All values must be finite!");
}

std::optional<std::size_t> LightSourceSet::find(std::string_view illuminant) const {
    auto const found = std::ranges::find(names, illuminant);
    if (found == names.end()) return std::nullopt;
    return static_cast<std::size_t>(found - names.begin());
}

float LightSourceSet::map_margin() const {
    float widest = 0;
    for (std::size_t i = 0; i < size(); ++i) widest = std::max(widest, std[i] * weight[i]);
    return 2 * widest;
}

LightSourceSet LightSourceSet::only(std::size_t index, std::string set_name) const {
    return {{wb_r[index]}, {wb_b[index]}, {std[index]}, {weight[index]}, {names[index]}, std::move(set_name)};
}
