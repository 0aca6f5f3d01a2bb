/*
 * Checks the ratio of two exposures, where an exposure is the product of its two values.
 */
#include <cmath>

#include "tests/support/block_rig.h"

namespace {

TEST(ExposureFactor, DividesTheLatestLongExposureByTheLatestShortOne) {
    BlockRig rig("ExposureFactor");
    auto const factor = [&] { return rig.run().fresh_output<float>("exposure_factor_out"); };

    rig.feed("exposure_long_in", sensor_exposure{0.02f, 2});
    EXPECT_EQ(factor(), std::nullopt);
    rig.feed("exposure_short_in", sensor_exposure{0.01f, 1});
    // (0.02 * 2) / (0.01 * 1) = 4. A short exposure of 0 gives infinity, which is still published.
    EXPECT_EQ(factor(), 4.0f);
    rig.feed("exposure_short_in", sensor_exposure{0, 1});
    EXPECT_EQ(factor(), INFINITY);
    rig.withdraw("exposure_long_in");
    EXPECT_EQ(factor(), std::nullopt);
}

}  // namespace
