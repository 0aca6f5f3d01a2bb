/*
 * Turns a JSON list into scene changes, each built on the one before it. Lighting carries over, so
 * an entry names just what differs, whereas settings hold what that entry gives and nothing
 * earlier. An entry is validated before it is put into words, and a fault ends the reading with an
 * exception.
 */
#include "host/scene.h"

#include <cmath>
#include <sstream>

#include "host/json_file.h"
#include "platform/configuration_json.h"

namespace Pxud {
namespace {

constexpr float kMaxStops = 30;

std::string describe(Json const& entry) {
    std::ostringstream text;
    // Puts a comma before each part but the first, as in "light -2, faulty statistics".
    auto const next = [&]() -> std::ostream& { return text << (text.tellp() > 0 ? ", " : ""); };
    if (entry.contains("light")) next() << "light " << entry["light"];
    if (entry.contains("illuminant"))
        next() << "illuminant " << entry["illuminant"][0] << '/' << entry["illuminant"][1];
    if (entry.contains("faulty")) next() << (entry["faulty"] == true ? "faulty statistics" : "sound statistics");
    Json const settings = entry.value("settings", Json::object());
    for (auto const& setting : settings.items()) next() << setting.key() << ' ' << setting.value();
    return text.str();
}

SceneChange read_change(Json const& entry, SceneChange const& before) {
    check_keys(entry, {"frame", "light", "illuminant", "faulty", "settings"});
    Json plain = entry;
    plain.erase("settings");
    Vestra::Settings const keys = Vestra::configuration_from_json(plain);

    int const frame = keys.getInt("frame");
    // For the first entry, before is a default change at frame 0, so this also refuses negative
    // frames. Equal frames are allowed.
    if (frame < before.frame) throw std::runtime_error("key 'frame' must not be negative or go backwards");

    Lighting lighting = before.lighting;
    lighting.stops = keys.getFloat("light", lighting.stops);
    // Written as a negation so that NaN, which fails the comparison, is refused too.
    if (!(std::abs(lighting.stops) <= kMaxStops)) throw std::runtime_error("key 'light' must be within 30 stops of 0");

    lighting.faulty = keys.getBool("faulty", lighting.faulty);
    if (keys.contains("illuminant")) {
        std::vector<float> const shares = keys.getFloatVector("illuminant");
        // Green gets what is left: shares of 0.3 and 0.3 leave 0.4, hence a sum below 1.
        if (shares.size() != 2 || !(shares[0] > 0 && shares[1] > 0 && shares[0] + shares[1] < 1)) {
            throw std::runtime_error("key 'illuminant' must be two positive shares, together below 1");
        }
        lighting.red = shares[0];
        lighting.blue = shares[1];
    }
    Vestra::Settings settings = configuration_at(entry, "settings");
    // describe indexes both illuminant shares unchecked, so it must follow the size check above.
    return {frame, lighting, std::move(settings), describe(entry)};
}

}  // namespace

std::vector<SceneChange> read_scene(std::string const& path) {
    Json const entries = read_json_file(path);
    if (!entries.is_array()) throw std::runtime_error(path + ": a scene must be a list of changes");

    std::vector<SceneChange> scene;
    for (Json const& entry : entries) {
        scene.push_back(within(path + ": entry " + std::to_string(scene.size() + 1),
                               [&] { return read_change(entry, scene.empty() ? SceneChange{} : scene.back()); }));
    }
    return scene;
}

}  // namespace Pxud
