/*
 * Feeds the SNRRaw block one set of sensor properties per case, runs it once and checks the curve
 * that comes out, or that none does.
 */
#include <climits>
#include <cmath>

#include "tests/support/block_rig.h"

namespace {

auto Near(std::vector<float> const& values) { return testing::Pointwise(testing::FloatNear(0.01f), values); }

std::optional<snr_raw> curve_of(int points, float black, int white) {
    BlockRig rig("SNRRaw", {{"nbr_snr_points", points}});
    rig.feed("raw_properties_in", sensor_raw_properties{2, 4, white, 0.01f, 1, black}).run();
    return rig.fresh_output<snr_raw>("snr_raw_out");
}

TEST(SNRRaw, LevelsRunLogarithmicallyFromBlackToWhite) {
    // The properties amount to 2 electrons per level and a noise floor of 4 electrons. Level 500
    // is 437.5 above black, or 875 electrons, so its temporal noise is sqrt(16 + 875) / 2 = 14.925
    // and its fixed-pattern noise sqrt(1 + 0.01 x 875) / 2 = 1.561.
    snr_raw const curve = curve_of(3, 62.5f, 4000).value();
    EXPECT_THAT(curve.signal, Near({62.5f, 500, 4000}));  // 0, 875 and 7875 electrons
    EXPECT_THAT(curve.temporal, Near({2, 14.925f, 44.416f}));
    EXPECT_THAT(curve.fpn, Near({0.5f, 1.561f, 4.465f}));
    EXPECT_EQ(curve.black_level, 62);
    EXPECT_EQ(curve.white_level, 4000);

    // Zero has no logarithm, so with a black of 0 the levels start at 1.
    EXPECT_THAT(curve_of(3, 0, 4096).value().signal, Near({1, 64, 4096}));
    // A count of 0 still publishes a curve, an empty one, while a negative count publishes
    // nothing.
    EXPECT_TRUE(curve_of(0, 64, 4095).value().temporal.empty());
}

TEST(SNRRaw, UnusableLevelsOrCountsPublishNothing) {
    EXPECT_FALSE(curve_of(3, NAN, 4095));
    EXPECT_FALSE(curve_of(3, 64, 0));
    EXPECT_FALSE(curve_of(-1, 64, 4095));
    EXPECT_FALSE(curve_of(INT_MAX, 64, 4095));
    EXPECT_FALSE(BlockRig("SNRRaw").withdraw("raw_properties_in").run().published("snr_raw_out"));
}

TEST(SNRRaw, Ports) {
    BlockRig const rig("SNRRaw");
    EXPECT_THAT(rig.inputs(), testing::ElementsAre("raw_properties_in:sensor_raw_properties"));
    EXPECT_THAT(rig.outputs(), testing::ElementsAre("snr_raw_out:snr_raw"));
}

}  // namespace
