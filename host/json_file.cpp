/*
 * Reads JSON files and picks typed members out of them, turning a missing key or a wrong type into
 * an error that says what was expected. The accessors share `member` for that check.
 */
#include "host/json_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/configuration_json.h"

namespace Pxud {
namespace {

// The result refers into `object`, which must outlive it; the same goes for `list_at`.
Json const& member(Json const& object, std::string const& key, Json::value_t type, std::string const& wanted) {
    auto const found = object.find(key);
    if (found == object.end() || found->type() != type) throw std::runtime_error("key '" + key + "' must be " + wanted);
    return *found;
}

}  // namespace

Json read_json_file(std::string const& path) {
    return within(path, [&] {
        std::ifstream file(path);
        if (!file) throw std::runtime_error(std::strerror(errno));
        // Comments in the file are skipped, and a syntax error throws, so `within` can put the
        // path before it.
        return Json::parse(file, /*cb=*/nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/true);
    });
}

void check_keys(Json const& json, std::initializer_list<std::string_view> known) {
    if (!json.is_object()) throw std::runtime_error("expected a JSON object");
    for (auto const& item : json.items()) {
        if (std::ranges::find(known, item.key()) == known.end()) {
            throw std::runtime_error("unknown key '" + item.key() + "'");
        }
    }
}

std::string text_at(Json const& object, std::string const& key) {
    return member(object, key, Json::value_t::string, "a text").get<std::string>();
}

Json const& list_at(Json const& object, std::string const& key) {
    return member(object, key, Json::value_t::array, "a list");
}

Vestra::Settings configuration_at(Json const& object, std::string const& key) {
    // Only absence is forgiven: a key that is present but holds null or a list still throws.
    if (!object.contains(key)) return {};
    return Vestra::configuration_from_json(member(object, key, Json::value_t::object, "an object"));
}

}  // namespace Pxud
