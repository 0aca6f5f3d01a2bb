/*
 * Checks the exposure limit drawn from a motion trace and an on/off setting. The cases of a test
 * share one rig, so a later case starts from the state the earlier ones left.
 */
#include <cmath>
#include <cstdint>

#include "tests/support/block_rig.h"

namespace {

using Samples = std::vector<motion_sample>;

TEST(StabiliserLimit, IsTheAllowedBlurOverTheSpeedAlongThePath) {
    BlockRig rig("EISExposureCompensation", {{"motion_blur_limit", 0.1}});
    rig.feed("KIVEL_Stabilizer", "on");
    auto const limit_for = [&](Samples const& samples) {
        return rig.feed("motion_stat_in", rig.keep(samples)).run().fresh_output<float>("max_exp_out");
    };
    // There and back, 40 steps or a distance of 5 each way, in half a second.
    EXPECT_FLOAT_EQ(limit_for({{{7, 750000}, 0, 0}, {{}, 24, -32}, {{8, 250000}, 0, 0}}).value(), 0.005f);
    // Here only the last value changes, which does not count as movement: the speed is 0 and the
    // limit infinite.
    EXPECT_EQ(limit_for({{{0, 0}, 3, 3, 0}, {{1, 0}, 3, 3, 9}}), INFINITY);

    // No positive time span, no speed: the last trace ends before it starts, by a difference too
    // large for 64 bits.
    for (Samples const& timeless : {Samples{}, Samples{{{1, 0}, 8}}, Samples{{{1, 0}, 0}, {{1, 0}, 8}},
                                    Samples{{{INT64_MAX, INT32_MAX}, 0}, {{INT64_MIN, INT32_MIN}, 8}}}) {
        EXPECT_EQ(limit_for(timeless), std::nullopt);
    }
}

TEST(StabiliserLimit, HoldsOnlyWhileOnAndIsLiftedOnceByOff) {
    BlockRig rig("EISExposureCompensation", {{"motion_blur_limit", 0.5}});
    motion_stat const motion = rig.keep(Samples{{{0, 0}, 0}, {{1, 0}, 16}});
    EXPECT_FALSE(rig.feed("motion_stat_in", motion).run().published("max_exp_out"));
    // 16 steps are a distance of 2 in one second, so 0.5 / 2 = 0.25. Order matters: infinity marks
    // the change from on to off, and a second off publishes nothing.
    for (auto [setting, limit] : std::vector<std::pair<char const*, std::optional<float>>>{
             {"on", 0.25f}, {"off", INFINITY}, {"off", {}}, {"on", 0.25f}, {"On", {}}, {"off", {}}}) {
        rig.feed("KIVEL_Stabilizer", setting).feed("motion_stat_in", motion).run();
        EXPECT_EQ(rig.fresh_output<float>("max_exp_out"), limit) << setting;
    }
}

}  // namespace
