/*
 * Reads the wiring of each camera file and looks for a block that gets the noise data of two
 * exposures from one output. Input names are reduced to a form without their exposure; inputs of
 * one block with the same reduced form are siblings, and two siblings with the same source make
 * one line of report. One test wants no lines from the project's files, the other runs the same
 * check on a small sample with known answers.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "tests/host/pxud_run.h"

namespace {

/// The camera files of the project: every file beside tuning.json that has blocks.
std::vector<std::filesystem::path> cameras() {
    std::vector<std::filesystem::path> found;
    for (auto const& entry : std::filesystem::directory_iterator(std::filesystem::path(camera_file("")))) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream file(entry.path());
        if (nlohmann::json::parse(file).contains("blocks")) found.push_back(entry.path());
    }
    return found;
}

/// An input that carries the noise of one exposure, with the exposure taken out of its name; empty for others.
std::string noise_input_without_exposure(std::string const& input) {
    static std::regex const noise("noise|raw_properties|snr|weber");
    // The lookahead limits digits to those right before a final "_in", so noise_properties0_in and
    // noise_properties1_in both become noise_properties*_in.
    static std::regex const exposure("short|long|[0-9]+(?=_in$)");
    if (!std::regex_search(input, noise)) return "";
    std::string const general = std::regex_replace(input, exposure, "*");
    // A name that the replacement leaves alone names no exposure, so it has no sibling to clash
    // with.
    return general == input ? "" : general;
}

/// For each block, its inputs that differ only in their exposure and take the same output.
std::vector<std::string> shared_noise_sources(nlohmann::json const& camera) {
    std::map<std::pair<std::string, std::string>, std::map<std::string, std::string>> sources;  // by block and input
    std::vector<std::string> shared;
    for (auto const& connection : camera.value("connections", nlohmann::json::array())) {
        auto const from = connection.at(0).get<std::string>();
        auto const to = connection.at(1).get<std::string>();
        auto const dot = to.find('.');
        std::string const general = noise_input_without_exposure(to.substr(dot + 1));
        if (general.empty()) continue;
        auto& inputs = sources[{to.substr(0, dot), general}];
        // The connection is compared with its earlier siblings before it is stored, so that it is
        // not matched with itself. A third input on the same source gives two lines.
        for (auto const& [other, source] : inputs) {
            if (source == from) shared.push_back(from + " feeds both " + other + " and " + to);
        }
        inputs.emplace(to, from);
    }
    return shared;
}

TEST(NoiseWiring, NoBlockTakesOneSourceForTheNoiseOfTwoExposures) {
    auto const files = cameras();
    // Without this a folder with no camera files would pass, since the loop would have nothing to
    // check.
    ASSERT_GE(files.size(), 2u);
    for (auto const& path : files) {
        std::ifstream file(path);
        EXPECT_THAT(shared_noise_sources(nlohmann::json::parse(file)), testing::IsEmpty()) << path;
    }
}

TEST(NoiseWiring, TheCheckSeesASharedSourceButNotTwoSources) {
    // Just two pairs count as shared: the snr inputs have different sources, and the regs inputs
    // share one but match no noise word.
    auto const camera = nlohmann::json::parse(R"({"connections": [
        ["sensor.short_raw_properties", "snr.noise_properties0_in"], ["sensor.raw_properties", "snr.noise_properties1_in"],
        ["wb.noise_properties_out", "weber.noise_properties_short_in"],
        ["wb.noise_properties_out", "weber.noise_properties_long_in"],
        ["weber.weber_short_out", "curves.weber_snr_short_in"], ["weber.weber_long_out", "curves.weber_snr_long_in"],
        ["curves.snr_short_out", "filter.snr0_in"], ["curves.snr_short_out", "filter.snr1_in"],
        ["weber.regs_short_out", "registers.regs0_in"], ["weber.regs_short_out", "registers.regs1_in"]]})");
    EXPECT_THAT(shared_noise_sources(camera),
                testing::ElementsAre("wb.noise_properties_out feeds both weber.noise_properties_short_in and "
                                     "weber.noise_properties_long_in",
                                     "curves.snr_short_out feeds both filter.snr0_in and filter.snr1_in"));
}

}  // namespace
