#pragma once

#include <memory>
#include <string>

#include "platform/registry.h"

namespace Pxud {

/// A loaded plug-in library and its block types. It must outlive its blocks.
class Library {
public:
    /// Throws `std::runtime_error` when the file cannot be loaded or is no plug-in.
    explicit Library(std::string const& path);

    Vestra::Registry const& registry() const { return registry_; }

private:
    std::unique_ptr<void, int (*)(void*)> handle_;
    Vestra::Registry registry_;
};

}  // namespace Pxud
