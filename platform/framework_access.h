#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vestra/block.h"
#include "vestra/configuration.h"
#include "vestra/datatype.h"
#include "vestra/debug_data.h"
#include "vestra/port.h"
#include "vestra/pstore.h"

namespace Vestra {

/// What the framework's own code, the daemon and the tests reach beyond what blocks are offered.
struct FrameworkAccess {
    static std::string const& name(Datatype const& type) { return type.name_; }
    static Datatype const& datatype(Port const& port) { return port.datatype_; }
    static std::string const& datatype_name(Port const& port) { return port.datatype_.name_; }
    static bool is_triggering(InPortInternal const& port) { return port.triggering_; }

    /// Hands new data to an input, as a connected output or the daemon does.
    static void deliver(InPortInternal& port, void const* data) { port.trigger(data); }

    /// Calls `process` if a triggering input has new data, and then, even after an exception, untriggers the
    /// triggering inputs. Returns whether the block ran.
    static bool run_if_triggered(Block& block) { return block.run_if_triggered(); }

    static PStore make_pstore(std::string path) { return PStore(std::move(path)); }

    static std::vector<BlockConfiguration::Entry> const& entries(BlockConfiguration const& config) {
        return config.entries_;
    }

    /// Null when absent.
    static DebugData::Value const* find(DebugData const& data, std::string_view name) {
        auto const entry = data.values_.find(name);
        return entry == data.values_.end() ? nullptr : &entry->second;
    }

    static DebugData::Registration const* find_block(DebugData const& data, std::string_view name) {
        auto const entry = data.blocks_.find(name);
        return entry == data.blocks_.end() ? nullptr : &entry->second;
    }
};

}  // namespace Vestra
