#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vestra/block.h"

/// Named values that blocks show to a developer. Names are shared by the whole process. Setting a name again with a
/// value of the same type and size allocates nothing.
class DebugData {
public:
    using Value = std::variant<std::string, int, float, bool, std::vector<int>, std::vector<std::vector<int>>,
                               std::vector<float>>;

    struct Registration {
        Vestra::BlockConfiguration config;
        Vestra::BlockConfiguration defaults;
    };

    /// Announces a block, under its name, with the settings it runs on.
    void register_block(Vestra::Block const& block, Vestra::BlockConfiguration const& config,
                        Vestra::BlockConfiguration const& defaults);

    void set(std::string_view name, std::string_view value);
    void set(std::string_view name, char const* value) { set(name, std::string_view(value)); }
    void set(std::string_view name, int value);
    void set(std::string_view name, float value);
    void set(std::string_view name, bool value);
    void set(std::string_view name, std::span<int const> value);
    void set(std::string_view name, std::vector<std::vector<int>> const& value);
    void set(std::string_view name, std::span<float const> value);
    void erase(std::string_view name);

    /// Null when absent.
    Value const* find(std::string_view name) const;
    Registration const* find_block(std::string_view name) const;

private:
    template <class T>
    T& slot(std::string_view name);

    std::map<std::string, Value, std::less<>> values_;
    std::map<std::string, Registration, std::less<>> blocks_;
};

DebugData& debug_data();
