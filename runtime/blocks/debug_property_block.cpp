/*
 * Serves a block's variables as readable and writable sd-bus properties.
 * register_debug_properties() builds a table in which every property has the same two callbacks.
 * When the bus calls one, access_property() looks the name up in the block's latest map, restores
 * the variable's type from its DbusType and passes it to a Getter or Setter, which converts
 * between that type and the one on the bus. The map holds raw pointers, so the variables must live
 * as long as their properties can be accessed.
 */
#include "runtime/blocks/debug_property_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <type_traits>

#include "vestra/log.h"

namespace {

// Vectors and arrays share a signature, since the bus sees just a list. The exception for None
// makes a registration fail before the bus gets the table.
char const* signature_of(DbusType type) {
    switch (type) {
        case DbusType::Bool: return "b";
        case DbusType::BoolVector:
        case DbusType::BoolArray: return "ab";
        case DbusType::Int: return "i";
        case DbusType::IntVector:
        case DbusType::IntArray: return "ai";
        case DbusType::Uint: return "u";
        case DbusType::UintVector:
        case DbusType::UintArray: return "au";
        case DbusType::Float: return "d";
        case DbusType::FloatVector:
        case DbusType::FloatArray: return "ad";
        case DbusType::None: break;
    }
    throw std::out_of_range("A debug property has no bus signature");
}

/// How a variable travels: its type on the bus and that type's letter.
template <class OnBus, char Letter>
struct Travels {
    using Type = OnBus;
    static constexpr char kLetter = Letter;
};

// sd-bus reads and writes through a pointer whose C type follows from the letter: an int for 'b',
// a double for 'd'. Passing the address of a bool or float itself would touch bytes beyond it. A
// type without a specialization does not compile.
template <class T>
struct Wire;
template <>
struct Wire<bool> : Travels<int, 'b'> {};
template <>
struct Wire<std::int32_t> : Travels<std::int32_t, 'i'> {};
template <>
struct Wire<std::uint32_t> : Travels<std::uint32_t, 'u'> {};
template <>
struct Wire<float> : Travels<double, 'd'> {};

/// Rounds a double to float. NaN and infinity ("no limit") pass as they are; a finite double beyond the float's range,
/// whose conversion is undefined, is limited to it.
template <class T, class OnBus>
T from_bus(OnBus value) {
    if constexpr (std::is_same_v<T, float>) {
        constexpr double kLargest = std::numeric_limits<float>::max();
        // The clamp works on the double, before the cast: 1e300 becomes the largest float, about
        // 3.4e38.
        return static_cast<float>(std::isfinite(value) ? std::clamp(value, -kLargest, kLargest) : value);
    } else {
        return static_cast<T>(value);
    }
}

/// Turns the result of a message operation into that of an accessor.
int report(int result, char const* what, sd_bus_error* error) {
    // sd-bus calls may return positive numbers on success, such as 1 for a value read; the
    // accessors reduce these to 0.
    if (result >= 0) return 0;
    char const* reason = std::strerror(-result);
    Vestra::ilog(1) << what << reason << std::endl;
    return sd_bus_error_set_errnof(error, -result, "%s%s", what, reason);
}

// Getter and Setter have the same shape, which access_property() relies on: an overload for one
// variable, another for a list, a kUnknown text and an error member.
struct Getter {
    static constexpr char const* kUnknown = "Get for unknown property: ";
    static constexpr char const* kFailed = "Failed to append message: ";

    sd_bus_message* reply;
    sd_bus_error* error;

    template <class T>
    int operator()(T* variable) const {
        typename Wire<T>::Type const value = *variable;
        return report(sd_bus_message_append_basic(reply, Wire<T>::kLetter, &value), kFailed, error);
    }

    template <class T>
    int operator()(std::span<T> list) const {
        // The array is appended as raw bytes, so its elements must have their bus type first:
        // three floats of 4 bytes go out as three doubles, 24 bytes in all.
        std::vector<typename Wire<T>::Type> const values(list.begin(), list.end());
        std::size_t const bytes = std::span(values).size_bytes();
        return report(sd_bus_message_append_array(reply, Wire<T>::kLetter, values.data(), bytes), kFailed, error);
    }
};

struct Setter {
    static constexpr char const* kUnknown = "Set for unknown property: ";
    static constexpr char const* kFailed = "Failed to parse message: ";

    sd_bus_message* message;
    sd_bus_error* error;

    template <class T>
    int operator()(T* variable) const {
        typename Wire<T>::Type value{};
        int const result = sd_bus_message_read_basic(message, Wire<T>::kLetter, &value);
        // A result of 0 means that the message had no value left to read, so the variable is
        // assigned only on a positive one.
        if (result > 0) *variable = from_bus<T>(value);
        return report(result, kFailed, error);
    }

    template <class T>
    int operator()(std::span<T> list) const {
        using OnBus = typename Wire<T>::Type;
        // Will point into the message itself, so the elements must be copied out before the
        // message is released.
        void const* data = nullptr;
        std::size_t bytes = 0;
        int const result = sd_bus_message_read_array(message, Wire<T>::kLetter, &data, &bytes);
        if (result < 0) return report(result, kFailed, error);

        std::size_t const received = bytes / sizeof(OnBus);
        // The loop below indexes the list by the number received, so a longer message would write
        // past its end. Checking before the first write also avoids a half-updated list.
        if (received != list.size()) {
            return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "Wrong number of elements %d != %d",
                                     static_cast<int>(received), static_cast<int>(list.size()));
        }
        for (std::size_t i = 0; i < received; ++i) list[i] = from_bus<T>(static_cast<OnBus const*>(data)[i]);
        return 0;
    }
};

// The span is made afresh on each access, so the block may resize the vector between accesses.
template <class T>
std::span<T> vector_of(DbusProperty const& property) {
    return *static_cast<std::vector<T>*>(property.ptr);
}

// The property addresses the block's pointer, not the elements. Pointer and count are both read on
// each access, so the block may switch to another buffer after registering, provided that the two
// agree.
template <class T>
std::span<T> array_of(DbusProperty const& property) {
    return {*static_cast<T**>(property.ptr), *property.count};
}

/// Finds a property and hands its variable, with its true type, to a `Getter` or `Setter`.
template <class Accessor>
int access_property(void* block, char const* name, Accessor const& accessor) {
    // The cast must name the very type whose `this` was given to add_dbus(), as a void pointer
    // carries no base class adjustment.
    auto const& properties = static_cast<DebugPropertyBlock*>(block)->debug_properties();
    // A null name counts as unknown, because a std::string cannot be made from it.
    auto const entry = name ? properties.find(name) : properties.end();
    if (entry == properties.end()) {
        char const* shown = name ? name : "";
        Vestra::ilog(1) << Accessor::kUnknown << shown << std::endl;
        return sd_bus_error_setf(accessor.error, SD_BUS_ERROR_UNKNOWN_PROPERTY, "Unknown property: %s", shown);
    }

    DbusProperty const& property = entry->second;
    // Nothing checks the pointer against the type: a wrong DbusType in the map makes these casts
    // address the wrong kind of object.
    switch (property.type) {
        case DbusType::Bool: return accessor(static_cast<bool*>(property.ptr));
        case DbusType::Int: return accessor(static_cast<std::int32_t*>(property.ptr));
        case DbusType::IntVector: return accessor(vector_of<std::int32_t>(property));
        case DbusType::IntArray: return accessor(array_of<std::int32_t>(property));
        case DbusType::Uint: return accessor(static_cast<std::uint32_t*>(property.ptr));
        case DbusType::UintVector: return accessor(vector_of<std::uint32_t>(property));
        case DbusType::UintArray: return accessor(array_of<std::uint32_t>(property));
        case DbusType::Float: return accessor(static_cast<float*>(property.ptr));
        case DbusType::FloatVector: return accessor(vector_of<float>(property));
        case DbusType::FloatArray: return accessor(array_of<float>(property));
        // The array calls of sd-bus do not take booleans, and a std::vector<bool> is packed, so no
        // span can view it.
        case DbusType::BoolVector:
        case DbusType::BoolArray:
            return sd_bus_error_setf(accessor.error, SD_BUS_ERROR_NOT_SUPPORTED, "Unsupported property: %s", name);
        // A registered map has no such entry, as signature_of() throws for it.
        case DbusType::None: break;
    }
    return -1;
}

}  // namespace

int dbus_property_get(sd_bus*, char const*, char const*, char const* name, sd_bus_message* reply, void* userdata,
                      sd_bus_error* error) {
    return access_property(userdata, name, Getter{reply, error});
}

int dbus_property_set(sd_bus*, char const*, char const*, char const* name, sd_bus_message* value, void* userdata,
                      sd_bus_error* error) {
    return access_property(userdata, name, Setter{value, error});
}

DebugPropertyBlock::Properties const& DebugPropertyBlock::debug_properties() const {
    // Gives the returned reference something to refer to before the first registration.
    static Properties const kNone;
    return generations_.empty() ? kNone : generations_.back().properties;
}

void DebugPropertyBlock::register_debug_properties(Properties const& properties) {
    // Built in place, as the bus will point into it. `properties` may be the latest map, which a list keeps in place.
    Generation& next = generations_.emplace_back(Generation{properties, {}});
    try {
        next.vtable.push_back(SD_BUS_VTABLE_START(0));
        for (auto const& [name, property] : next.properties) {
            // The name must come from the stored map, not from the argument, because the table
            // keeps the bare pointer. The table itself may still move as it grows, since its
            // address is handed out only once it is complete.
            next.vtable.push_back(SD_BUS_WRITABLE_PROPERTY(name.c_str(), signature_of(property.type), dbus_property_get,
                                                           dbus_property_set, 0, 0));
        }
        // The bus gets no length, so this entry is what ends its walk through the table.
        next.vtable.push_back(SD_BUS_VTABLE_END);
        add_dbus(kObjectPath, kInterfacePrefix + get_name(), next.vtable.data(), this);
    } catch (...) {
        generations_.pop_back();  // the bus keeps nothing of a table that it refused
        throw;
    }
}
