#pragma once

#include <string>
#include <string_view>

namespace Vestra {

/// The name of what a port carries. Two ports can be connected when their names are equal.
class Datatype {
public:
    explicit Datatype(std::string_view name) : name_(name) {}

    std::string const& name() const { return name_; }
    bool operator==(Datatype const&) const = default;

private:
    std::string name_;
};

}  // namespace Vestra
