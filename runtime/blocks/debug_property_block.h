#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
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

/// A base for blocks that let a developer read and write their variables over the bus, on a running camera.
class DebugPropertyBlock : public Vestra::Block {
public:
    using Properties = std::unordered_map<std::string, DbusProperty>;

    static constexpr char const* kObjectPath = "/t9/algos/debug";
    static constexpr char const* kInterfacePrefix = "t9.algos.debug.";  ///< followed by the block's name

    using Block::Block;
    ~DebugPropertyBlock() override;

    Properties const& debug_properties() const { return properties_; }

protected:
    /// Publishes `properties` in place of any earlier ones. For a type without a bus signature it throws
    /// `std::out_of_range`, and the earlier ones stay.
    void register_debug_properties(Properties const& properties);

private:
    std::vector<sd_bus_vtable> vtable_;  ///< points at the keys of `properties_`
    Properties properties_;
};

/// The sd-bus accessors of every property; `userdata` is the `DebugPropertyBlock`. A set that fails changes nothing,
/// and no set changes the length of a list.
int dbus_property_get(sd_bus* bus, char const* path, char const* interface, char const* name, sd_bus_message* reply,
                      void* userdata, sd_bus_error* error);
int dbus_property_set(sd_bus* bus, char const* path, char const* interface, char const* name, sd_bus_message* value,
                      void* userdata, sd_bus_error* error);
