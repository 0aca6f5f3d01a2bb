#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/framework_access.h"
#include "platform/settings.h"
#include "vestra/debug_data.h"

// Every test starts with an empty log and no debug values.

struct LogLine {
    int level;
    std::string text;

    bool operator==(LogLine const&) const = default;
    friend void PrintTo(LogLine const& line, std::ostream* out) { *out << line.level << ": " << line.text; }
};

/// What has been logged since the last call.
std::vector<LogLine> take_log();

/// Matches a `LogLine`; `text` is the whole text or a matcher.
inline auto Logged(int level, testing::Matcher<std::string> const& text) { return testing::FieldsAre(level, text); }

/// Matches a callable that throws `Error`; `text` is the whole message or a matcher.
template <class Error>
auto Throws(testing::Matcher<std::string> const& text) {
    return testing::ThrowsMessage<Error>(text);
}

/// Nothing when the value is not set, or has another type.
template <class T>
std::optional<T> debug_value(std::string const& name) {
    T const* value = std::get_if<T>(Vestra::FrameworkAccess::find(debug_data(), name));
    return value ? std::optional(*value) : std::nullopt;
}
