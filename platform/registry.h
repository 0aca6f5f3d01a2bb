#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vestra/registry.h"

namespace Vestra {

/// The block types that libraries have registered. It holds their code's addresses, so destroy it before unloading.
class Registry final : public IRegistry {
public:
    /// Throws `std::invalid_argument` when the name is taken.
    void add_factory(std::string name, Factory factory) override;

    /// In the order of registration.
    std::vector<std::string> const& types() const { return types_; }

    /// Throws `std::invalid_argument` for an unknown type, and whatever the block's constructor throws.
    std::unique_ptr<Container> create(std::string const& type, std::string name,
                                      BlockConfiguration const& config) const;

private:
    std::vector<std::string> types_;
    std::map<std::string, Factory> factories_;
};

}  // namespace Vestra
