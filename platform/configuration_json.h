#pragma once

#include <nlohmann/json_fwd.hpp>

#include "platform/settings.h"
#include "vestra/configuration.h"

/// A configuration as a flat JSON object. JSON has no numbers that are not finite, so those are written as
/// {"number": "inf"}, {"number": "-inf"} and {"number": "nan"}.
namespace Vestra {

/// Throws `std::runtime_error`, naming the key, for a value that a configuration cannot hold.
Settings configuration_from_json(nlohmann::ordered_json const& object);

nlohmann::ordered_json configuration_to_json(BlockConfiguration const& config);

}  // namespace Vestra
