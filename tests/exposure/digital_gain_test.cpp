/*
 * Runs the digital gain block in a rig and checks how it makes up for exposure that the sensor did
 * not deliver. The block compares the requested exposure with the applied one, limits the missing
 * factor, and divides the range between black and white level by it. The range is rounded to whole
 * levels, and the published gain follows the rounded range, so that both outputs agree. Where no
 * usable factor exists, the inputs pass through as they are. With two exposures, the swap setting
 * decides which limit belongs to which, and an exposure without values is left out.
 */
#include <cmath>
#include <stdexcept>
#include <vector>

#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;

// White level 4095 and black level 64 give the range of 4031 levels that the expected values below
// are built on.
constexpr sensor_raw_properties kRaw{3.5f, 2.0f, 4095, 0.01f, 1.5f, 64.0f};

sensor_raw_properties with_levels(std::int32_t white, float black) {
    sensor_raw_properties raw = kRaw;
    raw.white_level = white;
    raw.black_level = black;
    return raw;
}

// Feeds the two numbered inputs of one exposure; the requested array has no number and is fed
// separately, as one input for all exposures.
void feed_exposure(BlockRig& rig, int index, sensor_exposure applied, sensor_raw_properties const& raw) {
    std::string const i = std::to_string(index);
    rig.feed("sensor_exposure" + i + "_in", applied).feed("sensor_raw_properties" + i + "_in", raw);
}

TEST(DigitalGain, MakesUpTheMissingExposureUpToTheLimitByLoweringTheWhiteLevel) {
    struct Case {
        sensor_exposure requested;
        sensor_exposure applied;
        float limit;
        std::int32_t white_level;
        float gain;
    };
    // Range 4095 - 64 = 4031 levels; the gain rises by 4031 over the new range.
    for (Case const& c : std::vector<Case>{
             {{0.01f, 8}, {0.01f, 2}, 6, 64 + 1344, 2 * 4031 / 1344.0f},  // wants 4, capped at 6 / 2 = 3
             {{0.01f, 5}, {0.01f, 2}, 8, 64 + 1612, 2 * 4031 / 1612.0f},  // wants 2.5, under the cap
             {{0.04f, 1}, {0.01f, 1}, 16, 64 + 1008, 4031 / 1008.0f},     // wants 4 through time alone
             {{0.01f, 2}, {0.01f, 2}, 6, 4095, 2},                        // nothing missing
             {{0.01f, 1}, {0.01f, 2}, 6, 4095, 2},                        // never lowers the exposure
             {{0.01f, 8}, {0.01f, 2}, 1.5f, 4095, 2},                     // the limit is below the sensor's gain
         }) {
        BlockRig rig("DigitalGain", {{"extra_gain_limit_single", c.limit}});
        feed_exposure(rig, 0, c.applied, kRaw);
        rig.feed("sensor_exposure_in", rig.keep(std::vector{c.requested})).run();
        sensor_raw_properties expected_raw = kRaw;
        expected_raw.white_level = c.white_level;
        EXPECT_EQ(rig.output<sensor_raw_properties>("sensor_raw_properties0_out"), expected_raw) << c.limit;
        // Only the gain makes up for missing exposure; the time has to come through exactly, hence
        // no tolerance here.
        EXPECT_EQ(rig.output<sensor_exposure>("sensor_exposure0_out").time, c.applied.time);
        EXPECT_FLOAT_EQ(rig.output<sensor_exposure>("sensor_exposure0_out").gain, c.gain) << c.limit;
    }
}

TEST(DigitalGain, PassesOnUnchangedWhatLeavesNoFactorToCompute) {
    struct Case {
        sensor_exposure requested;
        sensor_exposure applied;
        sensor_raw_properties raw;
    };
    // The first two cases would divide by an applied exposure of 0. In the fourth, 64 - 63.7 = 0.3
    // levels round to 0.
    for (Case const& c : std::vector<Case>{
             {{0.01f, 8}, {0, 2}, kRaw},                        // no applied time
             {{0.01f, 8}, {0.01f, 0}, kRaw},                    // no applied gain
             {{0.01f, 8}, {0.01f, 2}, with_levels(64, 64)},     // no range
             {{0.01f, 8}, {0.01f, 2}, with_levels(64, 63.7f)},  // a range that rounds to nothing
             {{0.01f, 8}, {0.01f, 2}, with_levels(60, 64)},     // white below black
             {{INFINITY, 8}, {0.01f, 2}, kRaw},                 // a factor beyond every range
         }) {
        // The huge limit keeps the cap out of the way. Even the infinite request is then cut only
        // to 1e30 / 2, and 4031 levels divided by that round to 0.
        BlockRig rig("DigitalGain", {{"extra_gain_limit_single", 1e30}});
        feed_exposure(rig, 0, c.applied, c.raw);
        rig.feed("sensor_exposure_in", rig.keep(std::vector{c.requested})).run();
        EXPECT_EQ(rig.output<sensor_exposure>("sensor_exposure0_out"), c.applied) << c.raw.white_level;
        EXPECT_EQ(rig.output<sensor_raw_properties>("sensor_raw_properties0_out"), c.raw) << c.raw.white_level;
    }

    // A requested exposure that is not a number asks for no gain.
    BlockRig rig("DigitalGain");
    feed_exposure(rig, 0, {0.01f, 2}, kRaw);
    rig.feed("sensor_exposure_in", rig.keep(std::vector{sensor_exposure{NAN, 8}})).run();
    EXPECT_EQ(rig.output<sensor_exposure>("sensor_exposure0_out"), sensor_exposure(0.01f, 2));
    EXPECT_EQ(rig.output<sensor_raw_properties>("sensor_raw_properties0_out"), kRaw);
}

// Unswapped, the first exposure has the long limit 4 and the second the short limit 2. 4031 / 4 =
// 1007.75 rounds to 1008 and 4031 / 2 = 2015.5 to 2016, which gives gains just under 4 and 2.
// Swapping exchanges them.
TEST(DigitalGain, TwoExposuresTakeTheirLimitsInTheOrderOfTheRequestedArray) {
    // Both want 8 times more at gain 1; the range of 4031 levels becomes 1008 or 2016.
    for (auto const& [swap, gains] : {std::pair{false, std::vector{4031 / 1008.0f, 4031 / 2016.0f}},
                                      {true, std::vector{4031 / 2016.0f, 4031 / 1008.0f}}}) {
        bool const swapped = swap;  // a binding that the lambdas below can take
        BlockRig rig("DigitalGain", {{"nbr_exposures", 2},
                                     {"swap_exposures", swapped},
                                     {"extra_gain_limit_long", 4.0},
                                     {"extra_gain_limit_short", 2.0}});
        auto const run = [&] {
            feed_exposure(rig, 0, {0.01f, 1}, kRaw);
            feed_exposure(rig, 1, {0.001f, 1}, kRaw);
            rig.feed("sensor_exposure_in", rig.keep(std::vector<sensor_exposure>{{0.01f, 8}, {0.001f, 8}})).run();
            return std::vector{rig.output<sensor_exposure>("sensor_exposure0_out").gain,
                               rig.output<sensor_exposure>("sensor_exposure1_out").gain};
        };
        EXPECT_THAT(run(), testing::Pointwise(testing::FloatEq(), gains)) << swapped;

        EXPECT_THAT(
            [&] {
                // A valid swap is sent together with a limit that is no number. The whole change
                // must be refused: if the swap were taken over before the limit fails, the second
                // run would return the gains in the other order.
                rig.reconfigure({{"swap_exposures", !swapped}, {"extra_gain_limit_long", "high"}});
            },
            ::Throws<std::runtime_error>(testing::HasSubstr("extra_gain_limit_long")));
        EXPECT_THAT(run(), testing::Pointwise(testing::FloatEq(), gains)) << swapped;
    }
}

TEST(DigitalGain, WorksWhenTheFirstExposureHasAllItsValuesAndSkipsAnyOtherThatHasNone) {
    BlockRig rig("DigitalGain", {{"nbr_exposures", 2},
                                 {"swap_exposures", false},
                                 {"extra_gain_limit_long", 4.0},
                                 {"extra_gain_limit_short", 4.0}});
    sensor_exposure_array const requested = rig.keep(std::vector<sensor_exposure>{{0.01f, 1}, {0.01f, 1}});
    // The requested array alone is not enough; the applied exposure and the raw properties of the
    // first exposure are missing.
    rig.feed("sensor_exposure_in", requested).run();
    EXPECT_FALSE(rig.published("sensor_exposure0_out"));
    // Now the applied exposure is present and only the raw properties are missing.
    rig.feed("sensor_exposure_in", requested).feed("sensor_exposure0_in", sensor_exposure{0.01f, 1});
    rig.withdraw("sensor_raw_properties0_in").run();
    EXPECT_FALSE(rig.published("sensor_exposure0_out"));

    // The second exposure has no values yet, and then the array is short of it.
    feed_exposure(rig, 0, {0.01f, 1}, kRaw);
    rig.feed("sensor_exposure_in", requested).run();
    EXPECT_TRUE(rig.published("sensor_exposure0_out"));
    EXPECT_FALSE(rig.published("sensor_exposure1_out"));
    feed_exposure(rig, 0, {0.01f, 1}, kRaw);
    feed_exposure(rig, 1, {0.01f, 1}, kRaw);
    // Both exposures have values here, but the array has one entry, so the second has no request
    // to compare with.
    rig.feed("sensor_exposure_in", rig.keep(std::vector<sensor_exposure>{{0.01f, 1}})).run();
    EXPECT_TRUE(rig.published("sensor_exposure0_out"));
    EXPECT_FALSE(rig.published("sensor_exposure1_out"));
}

TEST(DigitalGain, HasOneOrTwoExposures) {
    // These are the nearest counts on either side of the allowed 1 and 2; the block must refuse
    // them while it is being made.
    for (int count : {0, 3}) {
        EXPECT_THAT(
            [&] {
                BlockRig("DigitalGain", {{"nbr_exposures", count}});
            },
            Throws<std::runtime_error>("Only supporting 1 or 2 exposures."));
    }
    // Without settings the block has a single exposure, so only inputs numbered 0 appear, in this
    // order.
    EXPECT_THAT(BlockRig("DigitalGain").inputs(),
                ElementsAre("sensor_exposure_in:sensor_exposure_array", "sensor_exposure0_in:sensor_exposure",
                            "sensor_raw_properties0_in:sensor_raw_properties"));
}

}  // namespace
