#include <gmock/gmock.h>

#include <cmath>
#include <map>
#include <regex>
#include <utility>

#include "tests/host/pxud_run.h"
#include "tests/support/temp_dir.h"

namespace {

using testing::AllOf;
using testing::HasSubstr;

/// (flag, address) -> value
using Key = std::pair<unsigned long, unsigned long>;
using Registers = std::map<Key, unsigned long>;

/// Checks the form of every row and that the rows are sorted by flag, then address, without repeats.
Registers parse_dump(std::string const& text) {
    auto const lines = split(text, '\n');
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return {};
    EXPECT_EQ(lines.front(), "flag,address,value");

    std::regex const row(R"(([0-9]{1,3}),0x([0-9a-f]{8}),0x([0-9a-f]{8}))");
    Registers registers;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::smatch cells;
        if (!std::regex_match(lines[i], cells, row)) {
            ADD_FAILURE() << "row " << i << ": '" << lines[i] << "'";
            continue;
        }
        Key const key{std::stoul(cells[1]), std::stoul(cells[2], nullptr, 16)};
        EXPECT_LE(key.first, 255ul) << lines[i];
        EXPECT_TRUE(registers.empty() || registers.rbegin()->first < key) << "out of order or repeated: " << lines[i];
        registers[key] = std::stoul(cells[3], nullptr, 16);
    }
    EXPECT_EQ(text.back(), '\n');
    return registers;
}

struct Dump {
    Outcome outcome;
    std::string text;
};

Dump run_with_dump(std::string const& camera, std::string const& scene, int frames, bool csv = false) {
    TempDir const folder;
    std::string const path = folder.path() + "/registers.csv";
    std::vector<std::string> arguments{
        camera_file(camera), "--scene", folder.write("scene.json", scene), "--frames", std::to_string(frames),
        "--registers",       path};
    if (csv) arguments.push_back("--csv");
    Outcome outcome = run_pxud(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    return {std::move(outcome), read_file(path)};
}

std::string steady(double light) { return R"([{"frame": 0, "light": )" + std::to_string(light) + "}]"; }

TEST(RegisterDump, EachCameraWritesHundredsOfRegistersOnceEach) {
    for (char const* camera : {"single.json", "wdr.json"}) {
        Registers const registers = parse_dump(run_with_dump(camera, steady(0), 30).text);
        EXPECT_GE(registers.size(), 200u) << camera;
    }
}

TEST(RegisterDump, HoldsTheValuesOfTheLastFrame) {
    // The white balance moves to a reddish light halfway; the CSV reads the gains out of the registers in the
    // pipeline's 10-bit form with 128 as unity, so the last row gives the values the file must end with.
    std::string const scene =
        R"([{"frame": 0, "light": 0, "illuminant": [0.27, 0.28]}, {"frame": 45, "illuminant": [0.36, 0.18]}])";
    Dump const dump = run_with_dump("single.json", scene, 90, /*csv=*/true);
    Registers const registers = parse_dump(dump.text);
    auto const lines = split(dump.outcome.out, '\n');
    ASSERT_EQ(lines.size(), 91u);
    auto const cells = split(lines.back(), ',');
    ASSERT_GE(cells.size(), 9u);
    std::pair<char const*, double> const gains[] = {{"red", std::stod(cells[6])}, {"blue", std::stod(cells[8])}};
    unsigned long const addresses[] = {0x8219c, 0x821b4};
    for (int i = 0; i < 2; ++i) {
        auto const found = registers.find({0, addresses[i]});
        ASSERT_NE(found, registers.end()) << gains[i].first;
        EXPECT_NE(found->second & 0x3ff, 128u) << gains[i].first << " gain never left unity";
        EXPECT_EQ(found->second & 0x3ff, std::lround(gains[i].second * 128)) << gains[i].first;
    }
}

TEST(RegisterDump, FollowsTheLightAndIsTheSameForTheSameScene) {
    std::string const bright = run_with_dump("single.json", steady(0), 60).text;
    std::string const dark = run_with_dump("single.json", steady(-4), 60).text;
    EXPECT_EQ(run_with_dump("single.json", steady(0), 60).text, bright);

    Registers const in_bright = parse_dump(bright);
    Registers const in_dark = parse_dump(dark);
    int changed = 0;
    for (auto const& [key, value] : in_bright) {
        auto const other = in_dark.find(key);
        changed += other != in_dark.end() && other->second != value;
    }
    EXPECT_GE(changed, 10);
}

TEST(RegisterDump, TheTwoExposureCameraInDimLightProgramsTheLongExposureAlone) {
    // With the short exposure discarded the merge works at a factor of 1 (1024 in its fixed point), and the
    // statistics' white is the long exposure's, 4095 over a black level of 64.
    Dump const dump = run_with_dump("wdr.json", steady(-4), 300, /*csv=*/true);
    auto const lines = split(dump.outcome.out, '\n');
    ASSERT_EQ(lines.size(), 301u);
    ASSERT_EQ(split(lines.back(), ',').back(), "1") << "the short exposure is still in use";
    Registers const registers = parse_dump(dump.text);
    auto const value = [&registers](unsigned long address) {
        auto const found = registers.find({0, address});
        return found == registers.end() ? ~0ul : found->second;
    };
    EXPECT_EQ(value(0x90008) >> 6 & 0x7fffff, 1024u);
    EXPECT_EQ(value(0x84130) & 0x1ffffff, 4031u);
}

TEST(RegisterDump, AFileThatCannotBeWrittenGivesOneLineAndStatusTwo) {
    TempDir const folder;
    // A missing folder is found before the first frame, so nothing is printed; a full device only at the end.
    std::pair<std::string, bool> const cases[] = {{folder.path() + "/no/such/folder/registers.csv", true},
                                                  {"/dev/full", false}};
    for (auto const& [path, before_running] : cases) {
        Outcome const outcome = run_pxud({camera_file("single.json"), "--frames", "3", "--registers", path});
        EXPECT_EQ(outcome.status, 2) << path;
        EXPECT_EQ(outcome.out.empty(), before_running) << path;
        EXPECT_THAT(outcome.err, AllOf(HasSubstr(path), HasSubstr("registers"))) << path;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << path << ": " << outcome.err;
    }
}

}  // namespace
