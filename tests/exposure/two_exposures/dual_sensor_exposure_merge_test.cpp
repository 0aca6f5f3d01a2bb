/*
 * Checks the block that hands a short and a long exposure on to their outputs. Normally each
 * output follows its own input and stays silent unless that input is new; while the short is
 * discarded, both outputs get one combined exposure instead.
 */
#include "tests/support/block_rig.h"

namespace {

using testing::Pair;

constexpr sensor_exposure kShort{0.001f, 4};
constexpr sensor_exposure kLong{0.03f, 2};

/// What one run publishes: short, long.
auto outputs_of_run(BlockRig& rig) {
    rig.run();
    return std::pair{rig.fresh_output<sensor_exposure>("sensor_exposure_short_out"),
                     rig.fresh_output<sensor_exposure>("sensor_exposure_long_out")};
}

TEST(DualSensorExposureMerge, PassesOnOnlyWhatIsNew) {
    BlockRig rig("DualSensorExposureMerge");
    EXPECT_THAT(outputs_of_run(rig.feed("sensor_exposure_short_in", kShort)), Pair(kShort, std::nullopt));
    EXPECT_THAT(outputs_of_run(rig.feed("sensor_exposure_long_in", kLong)), Pair(std::nullopt, kLong));
    EXPECT_THAT(outputs_of_run(rig.withdraw("sensor_exposure_long_in")), Pair(std::nullopt, std::nullopt));
}

TEST(DualSensorExposureMerge, CombinesBothAtEveryRunWhileTheShortIsDiscarded) {
    BlockRig rig("DualSensorExposureMerge");
    rig.feed("discard_short_in", true).feed("sensor_exposure_long_in", kLong);
    EXPECT_THAT(outputs_of_run(rig), Pair(std::nullopt, std::nullopt));

    // The first values add up to 0.031 and the second value is the long one's 2; the short one's 4
    // is dropped.
    sensor_exposure const combined{0.001f + 0.03f, 2};
    EXPECT_THAT(outputs_of_run(rig.feed("sensor_exposure_short_in", kShort)), Pair(combined, combined));
    // The discard flag stays in force without data on its port, and the pair is sent again though
    // no exposure is new.
    EXPECT_THAT(outputs_of_run(rig.withdraw("discard_short_in")), Pair(combined, combined));

    rig.feed("discard_short_in", false).feed("sensor_exposure_long_in", kLong);
    EXPECT_THAT(outputs_of_run(rig), Pair(std::nullopt, kLong));
}

}  // namespace
