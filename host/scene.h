#pragma once

#include <string>
#include <vector>

#include "platform/settings.h"
#include "vestra/configuration.h"

namespace Pxud {

struct Lighting {
    float stops = 0;    ///< at 0, the chart is well exposed by 1/120 s at gain 1
    float red = 0.27f;  ///< the shares of a grey surface, as the sensor sees it; daylight unless changed
    float blue = 0.28f;
    bool faulty = false;  ///< the statistics and sensor properties are garbage while set
};

struct SceneChange {
    int frame = 0;
    Lighting lighting;          ///< from this frame on
    Vestra::Settings settings;  ///< those that the user changes
    std::string description;    ///< of what changed, for a person
};

/// Reads a scene file; the changes are in the order of their frames. An error names the file, the entry and the key.
std::vector<SceneChange> read_scene(std::string const& path);

}  // namespace Pxud
