#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/settings.h"
#include "vestra/configuration.h"

namespace Pxud {

using Json = nlohmann::ordered_json;

/// Does `work`, and puts `place` before the message of whatever it throws.
auto within(std::string const& place, auto const& work) {
    try {
        return work();
    } catch (std::exception const& error) {
        throw std::runtime_error(place + ": " + error.what());
    }
}

/// The error names the file.
Json read_json_file(std::string const& path);

/// Throws unless `json` is an object that has no keys but these.
void check_keys(Json const& json, std::initializer_list<std::string_view> known);

/// These throw, naming the key, when it is missing or holds something else.
std::string text_at(Json const& object, std::string const& key);
Json const& list_at(Json const& object, std::string const& key);

/// Empty when the key is missing.
Vestra::Settings configuration_at(Json const& object, std::string const& key);

}  // namespace Pxud
