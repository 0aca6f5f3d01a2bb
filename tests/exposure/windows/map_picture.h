#pragma once

#include <string>
#include <vector>

#include "types/statistics.h"

/// A weight map as rows of text: '.' for a weight of 0, '#' for 1.
using MapPicture = std::vector<std::string>;

inline MapPicture picture_of(weight_map const& map) {
    MapPicture rows((map.weights.size() + map.width - 1) / map.width);
    for (std::size_t i = 0; i < map.weights.size(); ++i) rows[i / map.width] += std::string(".#").at(map.weights[i]);
    return rows;
}
