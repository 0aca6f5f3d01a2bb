#include "vestra/configuration.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "platform/framework_access.h"
#include "platform/settings.h"

namespace Vestra {
namespace {

using Config = BlockConfiguration;

/// The alternative of `Value` that holds a `T`.
template <class T>
using Held = std::conditional_t<std::is_same_v<T, int> || std::is_same_v<T, float>, double, T>;

template <class T>
std::optional<T> convert(Held<T> const& held) {
    using Limits = std::numeric_limits<T>;
    if constexpr (std::is_same_v<T, int>) {
        if (!(held >= Limits::min() && held <= Limits::max() && held == std::trunc(held))) return std::nullopt;
    } else if constexpr (std::is_same_v<T, float>) {
        if (std::isfinite(held) && std::abs(held) > Limits::max()) return std::nullopt;
    }
    return static_cast<T>(held);
}

[[noreturn]] void fail(std::string_view key, std::string_view problem, std::string_view wanted) {
    throw std::runtime_error("key '" + std::string(key) + "' " + std::string(problem) +
                             " (wanted: " + std::string(wanted) + ")");
}

[[noreturn]] void fail_on_type(std::string_view key, std::string_view wanted) {
    fail(key, "has an unsuitable value", wanted);
}

auto const& held_value(Config const& config, std::string_view key, std::string_view wanted) {
    auto const& entries = FrameworkAccess::entries(config);
    auto const entry = std::ranges::find(entries, key, &Settings::Entry::key);
    if (entry == entries.end()) fail(key, "is missing", wanted);
    return entry->value.held;
}

template <class T>
T get_scalar(Config const& config, std::string_view key, std::string_view wanted) {
    auto const* held = std::get_if<Held<T>>(&held_value(config, key, wanted));
    auto const value = held ? convert<T>(*held) : std::nullopt;
    if (!value) fail_on_type(key, wanted);
    return *value;
}

struct IsEmptyList {
    template <class T>
    bool operator()(std::vector<T> const& list) const {
        return list.empty();
    }
    bool operator()(auto const&) const { return false; }
};

template <class T>
std::vector<T> get_list(Config const& config, std::string_view key, std::string_view wanted) {
    auto const& value = held_value(config, key, wanted);
    if (std::visit(IsEmptyList{}, value)) return {};

    auto const* held = std::get_if<std::vector<Held<T>>>(&value);
    if (!held) fail_on_type(key, wanted);
    std::vector<T> list;
    list.reserve(held->size());
    for (auto const& element : *held) {
        auto const converted = convert<T>(element);
        if (!converted) fail_on_type(key, wanted);
        list.push_back(*converted);
    }
    return list;
}

}  // namespace

BlockConfiguration::BlockConfiguration(std::initializer_list<std::pair<std::string, double>> entries) {
    for (auto const& [key, value] : entries) put(key, value);
}

int Config::getInt(std::string_view key) const { return get_scalar<int>(*this, key, "int"); }
float Config::getFloat(std::string_view key) const { return get_scalar<float>(*this, key, "float"); }
double Config::getDouble(std::string_view key) const { return get_scalar<double>(*this, key, "double"); }
bool Config::getBool(std::string_view key) const { return get_scalar<bool>(*this, key, "bool"); }
std::string Config::getString(std::string_view key) const { return get_scalar<std::string>(*this, key, "string"); }

int Config::getInt(std::string_view key, int fallback) const { return contains(key) ? getInt(key) : fallback; }
float Config::getFloat(std::string_view key, float fallback) const { return contains(key) ? getFloat(key) : fallback; }
bool Config::getBool(std::string_view key, bool fallback) const { return contains(key) ? getBool(key) : fallback; }

double Config::getDouble(std::string_view key, double fallback) const {
    return contains(key) ? getDouble(key) : fallback;
}

std::string Config::getString(std::string_view key, std::string const& fallback) const {
    return contains(key) ? getString(key) : fallback;
}

std::vector<int> Config::getIntVector(std::string_view key) const { return get_list<int>(*this, key, "int list"); }
std::vector<bool> Config::getBoolVector(std::string_view key) const { return get_list<bool>(*this, key, "bool list"); }

std::vector<float> Config::getFloatVector(std::string_view key) const {
    return get_list<float>(*this, key, "float list");
}

std::vector<double> Config::getDoubleVector(std::string_view key) const {
    return get_list<double>(*this, key, "double list");
}

std::vector<std::string> Config::getStringVector(std::string_view key) const {
    return get_list<std::string>(*this, key, "string list");
}

bool Config::contains(std::string_view key) const {
    return std::ranges::find(entries_, key, &Entry::key) != entries_.end();
}

std::vector<std::string> Config::iterate(std::string_view group) const {
    std::string const prefix = std::string(group) + '.';
    std::vector<std::string> keys;
    for (Entry const& entry : entries_) {
        if (entry.key.starts_with(prefix)) keys.push_back(entry.key);
    }
    return keys;
}

void Config::set(std::string const& key, int value) { put(key, value); }
void Config::set(std::string const& key, bool value) { put(key, value); }
void Config::set(std::string const& key, double value) { put(key, value); }
void Config::set(std::string const& key, std::vector<double> const& value) { put(key, value); }

void Config::put(std::string key, Value value) {
    auto const entry = std::ranges::find(entries_, key, &Entry::key);
    if (entry == entries_.end()) {
        entries_.push_back({std::move(key), std::move(value)});
    } else {
        entry->value = std::move(value);
    }
}

void Settings::erase(std::string_view key) {
    auto const entry = std::ranges::find(entries_, key, &Entry::key);
    if (entry != entries_.end()) entries_.erase(entry);
}

Config& Config::operator+=(Config const& added) {
    for (auto const& [key, value] : added.entries_) put(key, value);
    return *this;
}

}  // namespace Vestra
