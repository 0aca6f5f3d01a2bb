/*
 * Runs the program on small camera files and judges it from outside, by its exit status and its
 * two output streams. A table holds faulty camera texts; each is written to a folder of its own,
 * run for one frame, and must be refused with nothing on the output and a single line on the error
 * stream. A second test checks the printed list of types by its length and three of its positions.
 */
#include <gmock/gmock.h>

#include "tests/host/pxud_run.h"
#include "tests/support/temp_dir.h"

namespace {

using testing::AllOf;
using testing::HasSubstr;

struct BadCamera {
    char const* what;
    char const* camera;
    char const* names;  ///< what the message must point at
};

TEST(CameraFile, EachFaultGivesOneLineThatNamesItAndStatusTwo) {
    BadCamera const cases[] = {
        {"unknown type", R"({"blocks": [{"name": "f", "type": "NoSuchBlock"}]})", "NoSuchBlock"},
        {"missing key", R"({"blocks": [{"name": "f"}]})", "'type'"},
        {"unknown key", R"({"blocks": [{"name": "f", "type": "ExposureFactor", "colour": 1}]})", "colour"},
        {"unknown port",
         R"({"blocks": [{"name": "f", "type": "ExposureFactor"}],
             "connections": [["sensor.exposure", "f.exposure_in"]]})",
         "exposure_in"},
        {"mismatched datatypes",
         R"({"blocks": [{"name": "f", "type": "ExposureFactor"}],
             "connections": [["sensor.histogram", "f.exposure_short_in"]]})",
         "histogram"},
        {"setting without input", R"({"blocks": [], "connections": [], "settings": {"KIVEL_Nothing": 1}})",
         "KIVEL_Nothing"},
    };
    for (BadCamera const& bad : cases) {
        TempDir const folder;
        std::string const path = folder.write("camera.json", bad.camera);
        Outcome const outcome = run_pxud({path, "--frames", "1"});
        EXPECT_EQ(outcome.status, 2) << bad.what;
        EXPECT_EQ(outcome.out, "") << bad.what;
        EXPECT_THAT(outcome.err, AllOf(HasSubstr(path), HasSubstr(bad.names))) << bad.what;
        // The substring checks above would also accept a message spread over several lines, so the
        // line breaks are counted.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << bad.what << ": " << outcome.err;
    }
}

TEST(CameraFile, ListPrintsTheTypesInTheirOrder) {
    Outcome const outcome = run_pxud({"--list"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    auto const names = split(outcome.out, '\n');
    // Ends the test on a wrong count: front() and back() of an empty list are undefined, and
    // at(35) throws on a short one.
    ASSERT_EQ(names.size(), 92u);
    EXPECT_EQ(names.front(), "HistogramMux");
    EXPECT_EQ(names.at(35), "SingleExposureActuator");
    EXPECT_EQ(names.back(), "WhiteBalanceWindowHandler");
}

}  // namespace
