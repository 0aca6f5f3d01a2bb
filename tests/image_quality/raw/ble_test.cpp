/*
 * Tests a black level estimate made from paired short and long statistics. Each pair gives (ratio
 * x short - long) / (ratio - 1), and the block publishes a combined value, or -1 when the pairs
 * disagree or cannot be used. The block remembers the last ratio, so the order of runs matters.
 */
#include <cmath>

#include "tests/support/block_rig.h"

namespace {

using Values = std::vector<float>;

// Multiplying 0.25 by the ratio is exact in binary, so the block recovers precisely the ratio
// given, which the 1.5 and 1.4999 cases need.
float estimate(BlockRig& rig, Values const& shorts, Values const& longs, float ratio) {
    rig.feed("short_ob_stat_in", floatvec{shorts}).feed("long_ob_stat_in", floatvec{longs});
    rig.feed("exp_time_short_in", 0.25f).feed("exp_time_long_in", 0.25f * ratio).run();
    return rig.fresh_output<float>("black_est").value();
}

TEST(BLE, EstimatesOnlyFromStatisticsThatAgree) {
    struct Case {
        char const* what;
        Values shorts, longs;
        float ratio, expected;
    };
    Case const cases[] = {
        {"clean", {70, 80, 90}, {76, 96, 116}, 2, 64},
        {"black at 0", {10, 20}, {20, 40}, 2, 0},
        {"lowest ratio", {74}, {79}, 1.5f, 64},
        {"ratio too low", {74}, {79}, 1.4999f, -1},
        {"even count: 69, 60, 67, 62, truncated", {80, 80, 80, 80}, {91, 100, 93, 98}, 2, 64},
        {"median 64, mean 65", {80, 80, 80}, {96, 96, 93}, 2, -1},
        {"saturated entries in the mean only: 500 and 504", {600, 753, 753}, {700, 1000, 1000}, 2, 502},
        {"all saturated", {532}, {1000}, 2, -1},
        {"empty", {}, {}, 2, -1},
        {"too few short entries", {70}, {76, 76}, 2, -1},
        {"NaN", {70, NAN, 90}, {76, 96, 116}, 2, -1},
        {"overflow", {3e38f}, {76}, 2, -1},
    };
    for (Case const& c : cases) {
        // A new rig for each case keeps a changed ratio from starting the waiting period.
        BlockRig rig("BLE", {{"sat_thresh", 1000}});
        EXPECT_EQ(estimate(rig, c.shorts, c.longs, c.ratio), c.expected) << c.what;
    }
}

TEST(BLE, WaitsForTenRunsOfANewRatio) {
    BlockRig rig("BLE", {{"sat_thresh", 1000}});
    EXPECT_EQ(estimate(rig, {70}, {76}, 2), 64);
    EXPECT_EQ(estimate(rig, {70}, {76}, NAN), -1);
    EXPECT_EQ(estimate(rig, {70}, {76}, 2), 64);  // NaN is not remembered

    // This is the first of the ten runs: (4 x 70 - 88) / 3 = 64 is already valid but is held back
    // as -1 until the tenth.
    EXPECT_EQ(estimate(rig, {70}, {88}, 4), -1);
    for (int run = 2; run <= 10; ++run) {
        rig.feed("short_tnf_stat_in", intvec{}).run();
        EXPECT_EQ(rig.fresh_output<float>("black_est"), run < 10 ? -1 : 64) << run;
    }
    EXPECT_FALSE(rig.withdraw("long_ob_stat_in").run().published("black_est"));
}

TEST(BLE, Ports) {
    BlockRig const rig("BLE");
    EXPECT_THAT(rig.inputs(), testing::ElementsAre("short_ob_stat_in:floatvec", "long_ob_stat_in:floatvec",
                                                   "short_tnf_stat_in:intvec", "long_tnf_stat_in:intvec",
                                                   "exp_time_short_in:float", "exp_time_long_in:float"));
    EXPECT_THAT(rig.outputs(), testing::ElementsAre("black_est:float"));
}

}  // namespace
