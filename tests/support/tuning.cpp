/*
 * Looks up a block type's settings in a JSON file parsed once, on first use; an unknown type
 * throws.
 */
#include "tests/support/tuning.h"

#include <nlohmann/json.hpp>

#include "platform/configuration_json.h"
#include "tests/support/temp_dir.h"

Vestra::Settings default_tuning(std::string const& type) {
    static auto const tuning = nlohmann::ordered_json::parse(read_file(T9_CAMERAS_DIR "/tuning.json"));
    return Vestra::configuration_from_json(tuning.at(type));
}
