/*
 * Plays scenes of changing illuminants on one camera and reads the white balance gains from the
 * CSV rows. The first test multiplies the gains by the light's colour shares and expects nearly
 * equal channels and gains that have stopped moving. The second runs the daemon twice on one state
 * folder, and expects the gains at the end of the first run to return in the second under another
 * light.
 */
#include <gmock/gmock.h>

#include <sstream>

#include "tests/host/pxud_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tuning.h"

namespace {

struct Grey {
    double red, green, blue;
};

/// What the programmed gains make of a grey surface under an illuminant, scaled to a mean of 1.
Grey balanced(Row const& row, double red_share, double blue_share) {
    // An illuminant gives the red and blue shares; green is the rest, 0.45 for daylight's 0.27 and
    // 0.28. Dividing by the mean takes out overall brightness, so that only the colour cast
    // counts.
    Grey const seen{row.at("gain_r") * red_share, row.at("gain_g") * (1 - red_share - blue_share),
                    row.at("gain_b") * blue_share};
    double const mean = (seen.red + seen.green + seen.blue) / 3;
    return {seen.red / mean, seen.green / mean, seen.blue / mean};
}

std::string illuminant_at(int frame, double red, double blue) {
    std::ostringstream entry;
    entry << R"({"frame": )" << frame << R"(, "illuminant": [)" << red << ", " << blue << "]}";
    return entry.str();
}

TEST(WhiteBalanceLoop, EveryLightSourceOfTheActiveSetEndsNeutralAndStill) {
    Vestra::Settings const tuning = default_tuning("AWB");
    std::vector<float> const reds = tuning.getFloatVector("outdoor.wb_r");
    std::vector<float> const blues = tuning.getFloatVector("outdoor.wb_b");
    ASSERT_EQ(reds.size(), blues.size());

    // One run that visits each source for 90 frames, starting from daylight.
    constexpr int kStay = 90;
    std::string scene = R"([{"frame": 0, "light": 0, "illuminant": [0.27, 0.28]})";
    for (std::size_t i = 0; i < reds.size(); ++i) scene += ", " + illuminant_at(kStay * int(i + 1), reds[i], blues[i]);
    scene += "]";
    int const frames = kStay * int(reds.size() + 1);
    auto const rows = play("single.json", scene, frames);

    for (std::size_t i = 0; i < reds.size(); ++i) {
        // Source 0 lights frames 90 to 179, as the first 90 belong to daylight. It gets 60 frames
        // to settle and is checked over 150 to 179.
        int const change = kStay * int(i + 1);
        for (int frame = change + 60; frame < change + kStay; ++frame) {
            Grey const grey = balanced(rows.at(frame), reds[i], blues[i]);
            EXPECT_NEAR(grey.red, 1, 0.03) << "source " << i << " frame " << frame;
            EXPECT_NEAR(grey.green, 1, 0.03) << "source " << i << " frame " << frame;
            EXPECT_NEAR(grey.blue, 1, 0.03) << "source " << i << " frame " << frame;
        }
        // Exact equality between frames 80 and 89 after the change catches a slow drift that the
        // tolerance above would let pass.
        Row const& settled = rows.at(change + kStay - 10);
        for (char const* gain : {"gain_r", "gain_g", "gain_b"}) {
            EXPECT_EQ(rows.at(change + kStay - 1).at(gain), settled.at(gain)) << "source " << i << " " << gain;
        }
    }
}

TEST(WhiteBalanceLoop, HoldAndManualGainsComeBackOnTheSameState) {
    for (char const* mode : {"hold", "manual"}) {
        // Made anew for each mode, so that the manual pass does not start from the state of the
        // hold pass.
        TempDir const state;
        std::string const first_scene = R"([{"frame": 0, "illuminant": [0.36, 0.18]},
            {"frame": 90, "settings": {"KIVEL_WhiteBalance": ")" +
                                        std::string(mode) + R"(",
                                       "KIVEL_RedBalance": 70, "KIVEL_BlueBalance": 30}},
            {"frame": 120, "illuminant": [0.25, 0.3]}])";
        auto const first = play("single.json", first_scene, 180, state.path());
        Row const& kept = first.back();

        // This scene sets the mode but no red or blue balance, so the match has to come from the
        // state folder.
        std::string const second_scene =
            R"([{"frame": 0, "illuminant": [0.3, 0.25], "settings": {"KIVEL_WhiteBalance": ")" + std::string(mode) +
            R"("}}])";
        auto const second = play("single.json", second_scene, 30, state.path());
        for (char const* gain : {"gain_r", "gain_g", "gain_b"}) {
            EXPECT_NEAR(second.back().at(gain), kept.at(gain), 1e-6) << mode << " " << gain;
        }
    }
}

}  // namespace
