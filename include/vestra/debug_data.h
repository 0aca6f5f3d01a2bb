#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vestra/block.h"

namespace Vestra {
struct FrameworkAccess;
}

/// Named values that blocks show to a developer. Names are shared by the whole process. Setting a name again with a
/// value of the same type and size allocates nothing.
class DebugData {
public:
    /// Announces a block, under its name, with the settings it runs on.
    void register_block(Vestra::Block const& block, Vestra::BlockConfiguration const& config,
                        Vestra::BlockConfiguration const& defaults);

    void set(std::string_view name, std::string const& value);
    void set(std::string_view name, int value);
    void set(std::string_view name, float value);
    void set(std::string_view name, bool value);
    void set(std::string_view name, std::vector<int> const& value);
    void set(std::string_view name, std::vector<std::vector<int>> const& value);
    void set(std::string_view name, std::vector<float> const& value);
    void set(std::string_view name, char const* value) = delete;  // would be taken for a bool
    void erase(std::string_view name);

private:
    friend struct Vestra::FrameworkAccess;

    using Value = std::variant<std::string, int, float, bool, std::vector<int>, std::vector<std::vector<int>>,
                               std::vector<float>>;

    struct Registration {
        Vestra::BlockConfiguration config;
        Vestra::BlockConfiguration defaults;
    };

    template <class T>
    T& slot(std::string_view name);

    std::map<std::string, Value, std::less<>> values_;
    std::map<std::string, Registration, std::less<>> blocks_;
};

DebugData& debug_data();
