#pragma once

#include <string>
#include <string_view>

#include "vestra/pstore.h"

/// Reports a failed store or load: `summary` at level 1, then `detail` at level 4.
void log_store_failure(std::string_view summary, std::string_view detail);

/// Stores a record. A `std::system_error` is reported under `summary` and gives false.
bool store_record(Vestra::PStore& store, std::string const& name, Vestra::BlockConfiguration const& record,
                  std::string_view summary);

/// Reports that a record could not be loaded, with the store's path and `reason`.
void log_failed_load(Vestra::PStore const& store, std::string const& name, std::string_view summary,
                     std::string const& reason);
