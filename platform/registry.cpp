/*
 * Keeps block factories in a map for lookup by type name, and the names again in a vector that
 * preserves registration order.
 */
#include "platform/registry.h"

#include <stdexcept>

namespace Vestra {

void Registry::add_factory(std::string name, Factory factory) {
    // The map copies the name, so it is still intact for the message and for the move below.
    if (!factories_.try_emplace(name, std::move(factory)).second) {
        throw std::invalid_argument("block type '" + name + "' is already registered");
    }
    types_.push_back(std::move(name));
}

std::unique_ptr<Container> Registry::create(std::string const& type, std::string name,
                                            BlockConfiguration const& config) const {
    auto const entry = factories_.find(type);
    if (entry == factories_.end()) throw std::invalid_argument("unknown block type '" + type + "'");
    return entry->second(std::move(name), config, InitTools{});
}

}  // namespace Vestra
