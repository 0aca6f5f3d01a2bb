/*
 * Drives the P-iris block through whole runs and checks the F-number it publishes. The curve
 * splits the wanted exposure into time and gain, these give a demand in log2, and the filtered
 * demand opens or closes the iris around its resting F-number. The filter keeps state between
 * runs, so the order of steps and their timestamps matter within a test. A curve with the hold
 * flag freezes the F-number, which also goes through the rig's store to outlast a restart.
 */
#include <cmath>

#include "tests/support/block_rig.h"

namespace {

using testing::_;
using testing::ElementsAre;

// The tests below open the iris to 1, close it to 16 and let it rest at 4.
f_number_range const kRange{1, 0, 4, 16};
constexpr float kTolerance = 1e-4f;

/// From the exposure -10 upwards, only the gain rises.
exp_curve curve(bool hold = false) { return {.times = {1.f / 1024, 1.f / 1024}, .gains = {1, 1024}, .hold = hold}; }

/// The demand is log2 of the gain: on `curve`, the wanted exposure plus 10. The iris rests for demands of 0 to 2.
BlockRig iris(Vestra::Settings const& overrides = {}) {
    Vestra::Settings config{{"hysteresis", 1}, {"half_time", 1}, {"rate_limit", 30}, {"r_start_open", 2},
                            {"k_gain", 1},     {"k_time", 0},    {"close_slope", 2}, {"open_slope", 1}};
    config += overrides;
    return BlockRig("PIrisControl", config);
}

// Supplies the curve and the range, without which the block publishes no F-number for an exposure.
BlockRig& start(BlockRig& rig, bool hold = false) {
    return rig.feed("exp_curve_in", curve(hold)).feed("f_number_range_in", kRange).run();
}

float aperture(BlockRig const& rig) { return rig.fresh_output<f_number>("f_number_out").value().value; }

BlockRig& step(BlockRig& rig, int second, float exposure_log2) {
    return rig.feed("frame_time_in", frame_timestamp{second, 0}).feed("exp_log2_in", exposure_log2).run();
}

float stored(BlockRig const& rig) { return rig.store().load("piris_hold").getFloat("F-number"); }

TEST(PIris, OpensAndClosesWithTheDemandWithinTheRange) {
    // Below the curve, half of the missing exposure counts as gain.
    for (auto [exposure, expected] : {std::pair{-9.5f, 4.f}, {-6.f, 2.f}, {0.f, 1.f}, {-12.f, 8.f}, {-30.f, 16.f}}) {
        BlockRig rig = iris();
        EXPECT_NEAR(aperture(step(start(rig), 0, exposure)), expected, kTolerance) << exposure;
    }
}

TEST(PIris, TimeCountsInTheDemandAlsoOnACurveFromTimeZero) {
    // Time and gain enter squared: at exposure 2^-6 the time is 1/64 and the gain 1, so the terms
    // are 192 and 64.
    BlockRig rig = iris({{"k_time", 64 * 64 * 192}, {"k_gain", 64}});
    rig.feed("exp_curve_in", exp_curve{{0, 1}, {1, 1}}).feed("f_number_range_in", kRange);
    EXPECT_NEAR(aperture(step(rig, 0, -6)), 2, kTolerance);  // the demand is log2(sqrt(192 + 64)) = 4
}

TEST(PIris, FollowsSlowlyAndIgnoresASmallTurnBack) {
    BlockRig rig = iris();
    start(rig);
    int second = 0;
    // The first demand is taken as it is. After that, each second covers half the distance: from 4
    // towards 6 gives 5. The demand 4.2 is less than the hysteresis of 1 away from 5 and changes
    // nothing, as does 3.8 against 3.
    for (auto [demand, filtered] :
         {std::pair{4.f, 4.f}, {6.f, 5.f}, {4.2f, 5.f}, {3.f, 4.f}, {2.f, 3.f}, {3.8f, 3.f}}) {
        EXPECT_NEAR(aperture(step(rig, second++, demand - 10)), 4 * std::exp2((2 - filtered) / 2), kTolerance)
            << demand;
    }
    // The filter keeps its value of 3 across the new settings. The limit counts per microsecond, 2
    // for one second, so the step towards 10 is cut to 2 and half of it gives 4.
    rig.reconfigure({{"rate_limit", 2e-6}});
    EXPECT_NEAR(aperture(step(rig, second, 0)), 2, kTolerance);  // half of a step of 2
}

TEST(PIris, RestsAtThePositionWhateverTheDemandWhenDisabled) {
    BlockRig rig = iris();
    EXPECT_EQ(aperture(rig.feed("exp_curve_in", curve()).run()), 2);
    step(start(rig), 0, 0).feed("KIVEL_IrisEnabled", "no");
    // Positions 0 to 50 run evenly from 1 to 4, so 25 gives 2.5; values beyond the scale stop at
    // its ends.
    for (auto [position, expected] : {std::pair{-5, 1.f}, {25, 2.5f}, {50, 4.f}, {150, 16.f}}) {
        EXPECT_NEAR(aperture(rig.feed("KIVEL_IrisPosition", position).run()), expected, kTolerance);
    }
    EXPECT_EQ(debug_value<bool>("iris_enabled"), false);
    // "off" does not disable the iris: it follows the demand of 10 again and opens fully.
    EXPECT_NEAR(aperture(rig.feed("KIVEL_IrisEnabled", "off").run()), 1, kTolerance);
}

TEST(PIris, BadInputPublishesNothingAndLeavesNoTrace) {
    BlockRig rig = iris();
    EXPECT_FALSE(step(rig, 0, -6).published("f_number_out"));
    step(start(rig), 1, -6);
    for (exp_curve const& bad : {exp_curve{}, exp_curve{{1, 2}, {1}}, exp_curve{{NAN}, {1}}, exp_curve{{1}, {0}}}) {
        EXPECT_FALSE(rig.feed("exp_curve_in", bad).run().published("f_number_out"));
    }
    EXPECT_FALSE(rig.feed("f_number_range_in", f_number_range{}).run().published("f_number_out"));
    EXPECT_FALSE(rig.feed("exp_log2_in", 0.f).run().published("f_number_out"));
    for (float bad : {NAN, INFINITY, -1e30f}) EXPECT_FALSE(step(rig, 2, bad).published("f_number_out"));
    // The demand is 4 as at second 1. A filter moved by the inputs in between would give another
    // F-number.
    EXPECT_NEAR(aperture(step(rig, 3, -6)), 2, kTolerance);
}

TEST(PIris, AHeldFNumberSurvivesRestartsUntilItIsReleased) {
    BlockRig rig = iris();
    step(start(rig), 0, -12).feed("exp_curve_in", curve(true)).run();
    EXPECT_NEAR(stored(rig), 8, kTolerance);
    // The demand alone would open the iris to 1; the hold keeps it at 8.
    EXPECT_NEAR(aperture(step(rig, 100, 0)), 8, kTolerance);
    EXPECT_NEAR(aperture(rig.feed("KIVEL_IrisEnabled", "no").run()), 4, kTolerance);

    rig.recreate();
    rig.recreate();  // a block that never saw a curve stores nothing
    // The held 8 comes back, not the 4 published while the iris was disabled.
    EXPECT_NEAR(aperture(step(start(rig, true), 0, 0)), 8, kTolerance);
    EXPECT_NEAR(aperture(start(rig, false)), 1, kTolerance);
    rig.destroy();
    // Destroying the block stores the F-number now in force, replacing the 8.
    EXPECT_NEAR(stored(rig), 1, kTolerance);
}

TEST(PIris, AFailedRestoreDoesNotHoldButAFailedStoreDoes) {
    for (bool damaged : {false, true}) {
        BlockRig rig = iris();
        if (damaged) rig.store().store("piris_hold", {{"F-number", -2}});
        // The curve asks for a hold, but nothing usable was restored, so the iris follows the
        // demand first.
        EXPECT_NEAR(aperture(step(start(rig, true), 0, -12)), 8, kTolerance);
        EXPECT_THAT(take_log(), ElementsAre(Logged(1, "Failed to retrieve stored F-number.\n"), Logged(4, _)));

        rig.break_store();
        // Holding does not depend on the store: the F-number stays at 8 although the write fails.
        EXPECT_NEAR(aperture(step(start(rig, true), 100, 0)), 8, kTolerance);
        EXPECT_THAT(take_log(), ElementsAre(Logged(1, "Failed to store F-number.\n"), Logged(4, _)));
    }
}

TEST(PIris, RefusesFilterSettingsThatAreNotPositive) {
    for (auto [key, message] : {std::pair{"hysteresis", "hysteresis should be >0)"},
                                {"half_time", "half_time should be >0)"},
                                {"rate_limit", "rate_limit should be >0"}}) {
        EXPECT_THAT([bad = key] { iris({{bad, 0}}); }, Throws<std::invalid_argument>(message));
    }
}

}  // namespace
