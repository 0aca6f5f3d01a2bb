#pragma once

#include <functional>
#include <memory>
#include <string>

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
};

}  // namespace Vestra

/// The entry point of a plug-in library: registers all its block types and returns 0.
extern "C" [[gnu::visibility("default")]] int lib_register_cpp(Vestra::IRegistry* registry);
