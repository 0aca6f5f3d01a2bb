#pragma once

#include <optional>
#include <string>

#include "types/picture.h"
#include "vestra/pstore.h"

/// Nothing, silently, unless the record holds exactly three finite and positive gains.
std::optional<awb_gains> load_gains(Vestra::PStore const& store, std::string const& name);

/// A failing store is logged and gives false.
bool store_gains(Vestra::PStore& store, std::string const& name, awb_gains const& gains);
