#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Vestra {

class Settings;
struct FrameworkAccess;

/// Typed values by key, in the order in which they were written. Groups are dotted keys ("debug.override_enabled").
///
/// A getter throws `std::runtime_error`, naming the key and the wanted type, when the value has another type or,
/// without a fallback, is missing. Numbers convert where nothing but precision is lost, and an empty list suits
/// every list type.
class BlockConfiguration {
public:
    BlockConfiguration() = default;
    BlockConfiguration(std::initializer_list<std::pair<std::string, double>> entries);

    int getInt(std::string_view key) const;
    float getFloat(std::string_view key) const;
    double getDouble(std::string_view key) const;
    bool getBool(std::string_view key) const;
    std::string getString(std::string_view key) const;

    int getInt(std::string_view key, int fallback) const;
    float getFloat(std::string_view key, float fallback) const;
    double getDouble(std::string_view key, double fallback) const;
    bool getBool(std::string_view key, bool fallback) const;
    std::string getString(std::string_view key, std::string const& fallback) const;

    std::vector<int> getIntVector(std::string_view key) const;
    std::vector<float> getFloatVector(std::string_view key) const;
    std::vector<double> getDoubleVector(std::string_view key) const;
    std::vector<bool> getBoolVector(std::string_view key) const;
    std::vector<std::string> getStringVector(std::string_view key) const;

    /// The full keys that begin with `group` and a dot; none for an absent group.
    std::vector<std::string> iterate(std::string_view group) const;

    /// A key that is already there keeps its place.
    void set(std::string const& key, int value);
    void set(std::string const& key, bool value);
    void set(std::string const& key, double value);
    void set(std::string const& key, std::vector<double> const& value);

    /// Merges `added` over this configuration.
    BlockConfiguration& operator+=(BlockConfiguration const& added);

private:
    friend class Settings;
    friend struct FrameworkAccess;

    /// Every number is held as a double, which is exact for int and float.
    struct Value {
        Value(bool flag) : held(flag) {}
        Value(int number) : held(static_cast<double>(number)) {}
        Value(double number) : held(number) {}
        Value(char const* text) : held(std::string(text)) {}
        Value(std::string text) : held(std::move(text)) {}
        Value(std::vector<bool> flags) : held(std::move(flags)) {}
        Value(std::vector<double> numbers) : held(std::move(numbers)) {}
        Value(std::initializer_list<double> numbers) : held(std::vector<double>(numbers)) {}
        Value(std::vector<std::string> texts) : held(std::move(texts)) {}

        bool operator==(Value const&) const = default;

        std::variant<bool, double, std::string, std::vector<bool>, std::vector<double>, std::vector<std::string>> held;
    };

    struct Entry {
        std::string key;
        Value value;

        bool operator==(Entry const&) const = default;
    };

    bool contains(std::string_view key) const;
    void put(std::string key, Value value);

    std::vector<Entry> entries_;
};

}  // namespace Vestra
