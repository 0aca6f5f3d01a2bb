#pragma once

#include <string>

#include "platform/settings.h"

/// The configuration that cameras/tuning.json has for a block type.
Vestra::Settings default_tuning(std::string const& type);
