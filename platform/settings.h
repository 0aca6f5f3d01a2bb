#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vestra/configuration.h"

namespace Vestra {

/// A configuration as the daemon and the tests build and read it: values of every type, and the entries open to view.
/// It holds nothing beyond a `BlockConfiguration`, so it passes wherever one is taken.
class Settings : public BlockConfiguration {
public:
    using Value = BlockConfiguration::Value;
    using Entry = BlockConfiguration::Entry;

    Settings() = default;
    Settings(BlockConfiguration const& config) : BlockConfiguration(config) {}
    Settings(std::initializer_list<Entry> entries) {
        for (auto const& [key, value] : entries) put(key, value);
    }

    using BlockConfiguration::set;
    void set(std::string key, Value value) { put(std::move(key), std::move(value)); }
    void set(std::string key, char const* text) { put(std::move(key), Value(text)); }  // not a bool

    /// Merges `added` over these settings. Taking `Settings` lets a braced list hold values of every type.
    Settings& operator+=(Settings const& added) {
        BlockConfiguration::operator+=(added);
        return *this;
    }

    void erase(std::string_view key);
    bool contains(std::string_view key) const { return BlockConfiguration::contains(key); }
    std::vector<Entry> const& entries() const { return entries_; }

    bool operator==(Settings const& other) const { return entries_ == other.entries_; }
};

}  // namespace Vestra
