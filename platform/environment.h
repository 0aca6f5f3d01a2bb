#pragma once

#include <functional>
#include <string>
#include <string_view>

struct sd_bus;

/// What the program that hosts the blocks supplies to the framework.
namespace Vestra {

using LogSink = std::function<void(int level, std::string_view text)>;

/// Receives every message as it was written. Without a sink, messages go to standard error.
void set_log_sink(LogSink sink);

/// Blocks created from now on keep their records in a folder of their own under `path`. Without a root, every store
/// and load fails.
void set_store_root(std::string path);

/// The folder in which a block of this name, created now, keeps its records.
std::string store_folder(std::string_view block_name);

/// The connection on which `Block::add_dbus` publishes from now on, or null for none. The caller keeps it open.
void set_bus(sd_bus* bus);

}  // namespace Vestra
