#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "vestra/block.h"

/// What the pointer of a `DbusProperty` addresses.
enum class DbusType {
    None,
    Bool,
    BoolVector,  ///< not served
    BoolArray,   ///< not served
    Int,         ///< `int32_t`
    IntVector,   ///< `std::vector<int32_t>`
    IntArray,    ///< the block's `int32_t*`
    Uint,
    UintVector,
    UintArray,
    Float,  ///< floats travel as doubles
    FloatVector,
    FloatArray,
};

struct DbusProperty {
    DbusType type = DbusType::None;
    void* ptr = nullptr;
    std::uint32_t const* count = nullptr;  ///< the length of an array
};

/// Every property table that a `DebugPropertyBlock` has published, with the names that it points at. The bus may read
/// any of them until the block's objects are off the bus, which `Vestra::Block` does as it is destroyed: as a base
/// declared before that one, this outlives it.
class DebugPropertyTables {
public:
    using Properties = std::unordered_map<std::string, DbusProperty>;

protected:
    struct Generation {
        Properties properties;
        std::vector<sd_bus_vtable> vtable;  ///< points at the keys of `properties`
    };

    std::list<Generation> generations_;  ///< the latest last; a list, so that nothing moves
};

/// A base for blocks that let a developer read and write their variables over the bus, on a running camera.
class DebugPropertyBlock : private DebugPropertyTables, public Vestra::Block {
public:
    using Properties = DebugPropertyTables::Properties;

    static constexpr char const* kObjectPath = "/t9/algos/debug";
    static constexpr char const* kInterfacePrefix = "t9.algos.debug.";  ///< followed by the block's name

    using Block::Block;

    /// The properties of the latest registration that succeeded; the bus accessors serve these.
    Properties const& debug_properties() const;

protected:
    /// Publishes `properties` in place of any earlier ones. When it throws, the earlier ones stay, on the bus too:
    /// `std::out_of_range` for a type without a bus signature, `std::system_error` when the bus refuses a name.
    /// Every registration that succeeded keeps its table until the block is destroyed.
    void register_debug_properties(Properties const& properties);
};

/// The sd-bus accessors of every property; `userdata` is the `DebugPropertyBlock`. A set that fails changes nothing,
/// and no set changes the length of a list.
int dbus_property_get(sd_bus* bus, char const* path, char const* interface, char const* name, sd_bus_message* reply,
                      void* userdata, sd_bus_error* error);
int dbus_property_set(sd_bus* bus, char const* path, char const* interface, char const* name, sd_bus_message* value,
                      void* userdata, sd_bus_error* error);
