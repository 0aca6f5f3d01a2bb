/*
 * Plays scripted changes of light through the shipped cameras and checks how the exposure answers
 * from frame to frame. `play` takes a camera file, a scene in JSON and a number of frames and
 * gives rows indexed by frame, which the helpers reduce to stops. Light and exposure count in the
 * same unit with opposite signs, so light raised by 3 should lower the value by 3. One test drives
 * a camera object itself, to reconfigure a block between frames; the one on gain limits runs the
 * program and compares its CSV output as text.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "host/camera.h"
#include "host/library.h"
#include "tests/host/pxud_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tuning.h"

namespace {

/// Base-2 logarithm of time times gain of the main exposure.
double stops(Row const& row) { return std::log2(row.at("time") * row.at("gain")); }

std::vector<double> stops_of(std::vector<Row> const& rows) {
    std::vector<double> values;
    for (Row const& row : rows) values.push_back(stops(row));
    return values;
}

// The light stays at 0 through frame 89 and changes at frame 90, so callers take index 89 as the
// last value before the step.
std::string light_step(double to) {
    return R"([{"frame": 0, "light": 0}, {"frame": 90, "light": )" + std::to_string(to) + "}]";
}

TEST(ExposureLoop, SettlesAfterAStepQuicklyWithoutMuchOvershootAndThenStandsStill) {
    for (double step : {3.0, -3.0}) {
        auto const values = stops_of(play("single.json", light_step(step), 200));
        double const before = values.at(89);
        double const after = values.back();
        EXPECT_NEAR(after - before, -step, 0.25) << step;

        // From 15 frames after the change on, within 0.1 stop of the final value.
        for (int frame = 90 + 15; frame < 200; ++frame) EXPECT_NEAR(values[frame], after, 0.1) << step << " " << frame;
        // Beyond the final value by no more than 0.2 stop.
        for (int frame = 90; frame < 200; ++frame) {
            // The product is positive only where a value lies beyond the final one, seen from the
            // start. Going from 0 to -3, a value of -3.1 gives -0.1 * -3 = 0.3, within 0.2 * 3 =
            // 0.6, while -2 gives -3 and passes as not yet there. Both sides carry the factor
            // |after - before|, so the bound is 0.2 stop for either direction of the step.
            EXPECT_LE((values[frame] - after) * (after - before), 0.2 * std::abs(after - before))
                << step << " " << frame;
        }
        // Still: the last second does not change at all.
        auto const last = std::vector(values.end() - 30, values.end());
        // Equal extremes mean that the 30 values are identical, so even a tiny swing between two
        // neighbouring values fails.
        EXPECT_EQ(*std::min_element(last.begin(), last.end()), *std::max_element(last.begin(), last.end())) << step;
    }
}

TEST(ExposureLoop, FollowsTheWholeRangeOfLight) {
    for (double step : {6.0, -5.0}) {
        auto const values = stops_of(play("single.json", light_step(step), 240));
        EXPECT_NEAR(values.back() - values.at(89), -step, 0.25) << step;
    }
}

TEST(ExposureLoop, StartsWithoutAFlash) {
    for (double light : {-4.0, 0.0, 4.0}) {
        std::string const scene = R"([{"frame": 0, "light": )" + std::to_string(light) + "}]";
        auto const values = stops_of(play("single.json", scene, 90));
        double const target = values.back();
        for (std::size_t frame = 1; frame < values.size(); ++frame) {
            // Each step goes toward the target, and none goes past it by more than a trace.
            EXPECT_LE(std::abs(values[frame] - target), std::abs(values[frame - 1] - target) + 1e-3)
                << light << " " << frame;
        }
    }
}

TEST(ExposureLoop, ReconfiguringTheSmootherCausesNoFlash) {
    // Declared before the camera so that it is destroyed after it: the blocks' code must stay
    // loaded until the camera that holds them is gone.
    Pxud::Library const library(T9_LIBRARY);
    Pxud::Camera camera(library, camera_file("single.json"));
    Pxud::Lighting lighting;
    // One turn of the loop: the sensor captures, the blocks process, and the main exposure the
    // sensor then holds is returned in stops. The lighting is captured by reference, so a later
    // change to it acts from the next call on.
    auto const frame = [&] {
        camera.capture(lighting);
        EXPECT_EQ(camera.process(), 0);
        sensor_exposure const& exposure = camera.sensor().exposures().main;
        return std::log2(static_cast<double>(exposure.time * exposure.gain));
    };
    for (int i = 0; i < 60; ++i) frame();
    lighting.stops = 2;
    double previous = frame();
    Vestra::Settings const tuning = default_tuning("AESmoother");
    // The same tuning is passed for both arguments. The cast to a reference throws if the block is
    // not a Vestra::Block, so a wrong name or type cannot pass unnoticed.
    dynamic_cast<Vestra::Block&>(camera.graph().block("smoother")).reconfigure(tuning, tuning);
    for (int i = 0; i < 30; ++i) frame();
    double const target = frame();
    for (int i = 0; i < 60; ++i) {
        double const now = frame();
        EXPECT_LE(std::abs(now - target), std::abs(previous - target) + 1e-3) << i;
        previous = now;
    }
}

TEST(ExposureLoop, FlickerFreeTimesAreWholeHalfPeriods) {
    auto const rows = play("single.json", R"([{"frame": 0, "light": 1, "settings": {"KIVEL_Exposure": "flickerfree50"}},
                                              {"frame": 60, "light": -2}, {"frame": 120, "light": 0.5}])",
                           180);
    // The setting arrives with the first statistics; the sensor takes a request two frames later.
    for (std::size_t frame = 4; frame < rows.size(); ++frame) {
        // Light on a 50 Hz supply pulses twice a cycle, so one half period is 0.01 s; a time of
        // 0.03 s gives 3.
        double const periods = rows[frame].at("time") / 0.01;
        // Needed beside the next check, which alone would accept a time near 0, as that rounds to
        // zero periods.
        EXPECT_GE(periods, 1 - 1e-4) << frame;
        EXPECT_NEAR(periods, std::round(periods), 1e-4) << frame;
    }
}

TEST(ExposureLoop, HoldKeepsTheExposureAndComesBackOnTheSameState) {
    // Both runs are given this one folder, which is how the held exposure of the first can reach
    // the second.
    TempDir const state;
    auto const first =
        play("single.json", R"([{"frame": 0, "light": 0}, {"frame": 60, "settings": {"KIVEL_Exposure": "hold"}},
                                               {"frame": 70, "light": 2}, {"frame": 100, "light": -2}])",
             150, state.path());
    // The hold is asked for at frame 60 and the light first changes at 70, so frame 64 leaves room
    // for the setting to arrive and still precedes the change.
    double const held = stops(first.at(64));
    for (std::size_t frame = 64; frame < first.size(); ++frame) EXPECT_EQ(stops(first[frame]), held) << frame;

    auto const second =
        play("single.json", R"([{"frame": 0, "light": 3, "settings": {"KIVEL_Exposure": "hold"}}])", 60, state.path());
    // The second run starts in other light, 3 instead of 0, and must still show the same exposure.
    // The comparison is exact, so the stored state may not lose any precision that shows in time
    // times gain.
    for (std::size_t frame = 4; frame < second.size(); ++frame) EXPECT_EQ(stops(second[frame]), held) << frame;
}

TEST(ExposureLoop, TwoExposuresDiscardTheShortOneInTheDarkAndTakeItBackInTheLight) {
    auto const rows =
        play("wdr.json", R"([{"frame": 0, "light": 0}, {"frame": 60, "light": -5}, {"frame": 180, "light": 2}])", 300);
    int discards = 0;
    int returns = 0;
    for (std::size_t frame = 1; frame < rows.size(); ++frame) {
        double const was = rows[frame - 1].at("discard_short");
        double const is = rows[frame].at("discard_short");
        // Adds 1 on a change from kept to discarded, and the next line on the way back. Requiring
        // one of each rules out flipping to and fro near the threshold, which the three sampled
        // frames below could miss.
        discards += was == 0 && is == 1;
        returns += was == 1 && is == 0;
    }
    EXPECT_EQ(rows.at(59).at("discard_short"), 0);
    EXPECT_EQ(rows.at(170).at("discard_short"), 1);
    EXPECT_EQ(rows.back().at("discard_short"), 0);
    EXPECT_EQ(discards, 1);
    EXPECT_EQ(returns, 1);
}

}  // namespace

namespace {

TEST(ExposureLoop, TwoExposuresSettleWhileFlickerFreeKeepsTheShortOneDiscarded) {
    // No short time can follow a 10 ms flicker interval, so the long exposure works alone.
    auto const rows =
        play("wdr.json", R"([{"frame": 0, "light": -1.5, "settings": {"KIVEL_Exposure": "flickerfree50"}}])", 120);
    auto const values = stops_of(rows);
    auto const last = std::vector(values.end() - 30, values.end());
    EXPECT_EQ(rows.back().at("discard_short"), 1);
    EXPECT_LT(*std::max_element(last.begin(), last.end()) - *std::min_element(last.begin(), last.end()), 0.01);
}

}  // namespace

namespace {

/// Replaces the one occurrence of `from`.
std::string replaced(std::string text, std::string const& from, std::string const& to) {
    std::size_t const at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE records the failure but does not stop, and replacing at npos would throw; the text
    // is then returned unchanged.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(ExposureLoop, TwoExposuresAt120FramesASecondKeepTheLongTimeWithinTheFrameUnderFlickerReduction) {
    // One interval of 50 Hz light, 0.01 s, is longer than the frame. The sensor takes whatever time it is given.
    TempDir const folder;
    folder.write("tuning.json", read_file(camera_file("tuning.json")));
    std::string camera = read_file(camera_file("wdr.json"));
    // The curve and the actuator both get the frame time of 120 frames a second, 1/120 =
    // 0.008333333 s, since each has a setting of its own for it.
    camera = replaced(camera, R"({"name": "curve", "type": "AEExpCurveBuilder"})",
                      R"({"name": "curve", "type": "AEExpCurveBuilder",
                          "config": {"frame_time": 0.008333333, "max_exposure_time": 0.008333333}})");
    camera = replaced(camera, R"({"name": "actuator", "type": "DOLExposureActuator"})",
                      R"({"name": "actuator", "type": "DOLExposureActuator", "config": {"frame_time": 0.008333333}})");
    std::string const path = folder.write("wdr.json", camera);

    auto const rows = play(path, R"([{"frame": 0, "light": 0, "settings": {"KIVEL_Exposure": "flickerreduced50"}},
                                     {"frame": 60, "light": -1}, {"frame": 120, "light": 1}])",
                           180);
    int both = 0;
    for (std::size_t frame = 0; frame < rows.size(); ++frame) {
        // The limit is checked only on frames that use both exposures.
        if (rows[frame].at("discard_short") != 0) continue;
        ++both;
        EXPECT_LE(rows[frame].at("time"), 1.0 / 120 + 1e-7) << frame;
    }
    EXPECT_GT(both, 60);  // the rule was put to the test
}

/// The two-exposure camera with further keys for its actuator, in a folder beside the shipped tuning.
std::string two_exposure_camera(TempDir const& folder, std::string const& actuator_keys) {
    // `actuator_keys` goes into the JSON as it stands, so it must be members without the outer
    // braces, such as "max_total_short_gain": 2 with its quotes.
    folder.write("tuning.json", read_file(camera_file("tuning.json")));
    std::string const camera =
        replaced(read_file(camera_file("wdr.json")), R"({"name": "actuator", "type": "DOLExposureActuator"})",
                 R"({"name": "actuator", "type": "DOLExposureActuator", "config": {)" + actuator_keys + "}}");
    return folder.write("wdr.json", camera);
}

/// The first line in which two outputs differ, and how; empty where they agree.
std::string first_difference(std::string const& output, std::string const& expected) {
    auto const lines = split(output, '\n');
    auto const wanted = split(expected, '\n');
    for (std::size_t i = 0; i < std::max(lines.size(), wanted.size()); ++i) {
        std::string const line = i < lines.size() ? lines[i] : "(none)";
        std::string const other = i < wanted.size() ? wanted[i] : "(none)";
        if (line != other) return "line " + std::to_string(i + 1) + ": " + line + " where " + other + " is due";
    }
    return "";
}

TEST(ExposureLoop, TwoExposuresRunALimitOnTheFactorThatMeansNoLimitAsNoneAndRefuseALimitOfNoGain) {
    TempDir const folder;
    std::string const scene = folder.write("scene.json", R"([{"frame": 0, "light": 0}, {"frame": 90, "light": -4},
                                                              {"frame": 180, "light": 3}, {"frame": 270, "light": 6}])");
    // Each call builds its own camera folder but plays the same scene, so two outputs can differ
    // only through the actuator's keys.
    auto const csv_with = [&](std::string const& keys) {
        TempDir const camera;
        Outcome const outcome =
            run_pxud({two_exposure_camera(camera, keys), "--scene", scene, "--frames", "360", "--csv"});
        EXPECT_EQ(outcome.status, 0) << keys << ": " << outcome.err;
        return outcome.out;
    };
    // The reference for the comparisons below. A limit of 2 must first give another output;
    // otherwise the equalities that follow would hold even if the key had no effect in this scene.
    std::string const unlimited = csv_with(R"("debug.disable_ef_limit": true)");
    EXPECT_NE(first_difference(csv_with(R"("max_total_short_gain": 2)"), unlimited), "");  // the limit is at work
    for (char const* limit : {"-1", "-16", R"({"number": "nan"})", R"({"number": "inf"})"}) {
        EXPECT_EQ(first_difference(csv_with(std::string(R"("max_total_short_gain": )") + limit), unlimited), "")
            << limit;
    }

    // Zero is neither a limit nor a sign for none, so it must be refused at loading, with status 2
    // and exactly this message.
    TempDir const camera;
    std::string const path = two_exposure_camera(camera, R"("max_total_short_gain": 0)");
    Outcome const refused = run_pxud({path, "--frames", "1"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "pxud: " + path + ": block 'actuator': actuator: max_total_short_gain must be other than 0\n");
}

}  // namespace
