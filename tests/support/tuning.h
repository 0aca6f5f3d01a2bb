#pragma once

#include <string>

#include "vestra/configuration.h"

/// The configuration that cameras/tuning.json has for a block type.
Vestra::BlockConfiguration default_tuning(std::string const& type);
