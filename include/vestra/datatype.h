#pragma once

#include <string>
#include <string_view>

namespace Vestra {

struct FrameworkAccess;

/// The name of what a port carries. Two ports can be connected when their names are equal.
class Datatype {
public:
    explicit Datatype(std::string_view name) : name_(name) {}

private:
    friend struct FrameworkAccess;

    std::string name_;
};

}  // namespace Vestra
