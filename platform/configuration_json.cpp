#include "platform/configuration_json.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/framework_access.h"
#include "platform/settings.h"

namespace Vestra {
namespace {

using Json = nlohmann::ordered_json;

double read_number(Json const& json) {
    if (json.is_number()) return json.get<double>();
    return std::stod(json.at("number").get<std::string>());
}

Settings::Value read_value(Json const& json) {
    if (json.is_boolean()) return json.get<bool>();
    if (json.is_string()) return json.get<std::string>();
    if (!json.is_array()) return read_number(json);

    if (!json.empty() && json.front().is_boolean()) return json.get<std::vector<bool>>();
    if (!json.empty() && json.front().is_string()) return json.get<std::vector<std::string>>();
    std::vector<double> numbers;
    for (Json const& element : json) numbers.push_back(read_number(element));
    return numbers;
}

struct WriteValue {
    Json operator()(double number) const {
        if (std::isfinite(number)) return number;
        return Json::object({{"number", std::isnan(number) ? "nan" : number > 0 ? "inf" : "-inf"}});
    }

    Json operator()(std::vector<double> const& numbers) const {
        Json list = Json::array();
        for (double number : numbers) list.push_back((*this)(number));
        return list;
    }

    Json operator()(auto const& other) const { return other; }
};

}  // namespace

Settings configuration_from_json(Json const& object) {
    if (!object.is_object()) throw std::runtime_error("a configuration must be a JSON object");
    Settings config;
    for (auto const& item : object.items()) {
        try {
            config.set(item.key(), read_value(item.value()));
        } catch (std::exception const&) {
            throw std::runtime_error("key '" + item.key() +
                                     "' must be a number, a switch, a text or a list of one kind");
        }
    }
    return config;
}

Json configuration_to_json(BlockConfiguration const& config) {
    Json object = Json::object();
    for (auto const& [key, value] : FrameworkAccess::entries(config))
        object[key] = std::visit(WriteValue{}, value.held);
    return object;
}

}  // namespace Vestra
