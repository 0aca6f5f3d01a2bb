#pragma once

#include <memory>
#include <string>

#include "types/basic.h"
#include "vestra/block.h"

template <class T>
Vestra::Datatype datatype_of() {
    static_assert(!kDatatype<T>.empty(), "not a port type");
    return Vestra::Datatype(kDatatype<T>);
}

/// Creates an input that `block` owns. New data on it starts the block if it is `triggering`.
template <class T>
Vestra::InPort<T>* make_inport(Vestra::Block& block, std::string const& name, bool triggering) {
    auto port = std::make_unique<Vestra::InPort<T>>(name, datatype_of<T>(), triggering);
    return static_cast<Vestra::InPort<T>*>(block.add_inport(std::move(port)));
}

/// Creates an output that `block` owns. With `T const*` it forwards by address.
template <class T>
Vestra::OutPort<T>* make_outport(Vestra::Block& block, std::string const& name) {
    return static_cast<Vestra::OutPort<T>*>(
        block.add_outport(std::make_unique<Vestra::OutPort<T>>(name, datatype_of<T>())));
}

/// `value`, or null where it is a value with a counted array that has a count but no elements.
template <class T>
T const* readable(T const* value) {
    if constexpr (requires { holds_data(*value); }) {
        if (value && !holds_data(*value)) return nullptr;
    }
    return value;
}

/// The input's value, new or not; null for no data. Blocks read counted arrays through this or `fresh`.
template <class T>
T const* data_of(Vestra::InPort<T> const* port) {
    return readable(port->data());
}

/// The input's value if it is new, else null. A multiplexer can trigger an input without data: that is null too.
template <class T>
T const* fresh(Vestra::InPort<T> const* port) {
    return port->is_triggered() ? data_of(port) : nullptr;
}

/// Copies a new value into `kept`, and returns whether there was one.
template <class T>
bool latch(Vestra::InPort<T> const* port, T& kept) {
    T const* value = fresh(port);
    if (value) kept = *value;
    return value != nullptr;
}
