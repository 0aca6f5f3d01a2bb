#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "vestra/container.h"

namespace Vestra {

/// Services that the daemon offers to a factory. The library needs none.
struct InitTools {};

using Factory = std::function<std::unique_ptr<Container>(std::string, BlockConfiguration const&, InitTools const&)>;

/// Where a plug-in library enters its block types.
class IRegistry {
public:
    virtual void add_factory(std::string name, Factory factory) = 0;
    virtual ~IRegistry() = default;

    /// Enters a block type whose constructor takes the instance name and the configuration.
    template <class T>
    void register_block(std::string name) {
        add_factory(std::move(name), [](std::string instance, BlockConfiguration const& config, InitTools const&) {
            return std::unique_ptr<Container>(std::make_unique<T>(std::move(instance), config));
        });
    }
};

}  // namespace Vestra

/// The entry point of a plug-in library: registers all its block types and returns 0.
extern "C" [[gnu::visibility("default")]] int lib_register_cpp(Vestra::IRegistry* registry);
