/*
 * Checks the noise curves that "SNRCurveCreator" and "SNRCurveCreatorWDR" publish, using noise
 * records simple enough to work out by hand. `CreatorRig` supplies the companding inputs once, and
 * `with` then feeds records and runs the block. Most tests reuse one rig on purpose: the raw
 * levels depend on the largest range that earlier runs have seen.
 */
#include <climits>
#include <cmath>

#include "tests/support/block_rig.h"

namespace {

// The tolerance is absolute, and Pointwise also requires the same number of points.
auto Near(std::vector<float> const& values) { return testing::Pointwise(testing::FloatNear(0.05f), values); }

/// One electron per level and no read noise: the temporal noise is the root of the level, the fixed pattern a tenth.
noise_data record(int max_value, float merge_gain = 1) {
    return {1, 0, max_value, 0.01f, 0, 0, 1, 1, 1, 1, merge_gain};
}

/// 0, the powers of two up to `last_power`, then `ending`.
std::vector<float> octaves(int last_power, std::vector<float> const& ending) {
    // With a last power of 64 the levels fill indices 0 to 7, so `ending` starts at index 8.
    std::vector<float> levels = {0};
    for (int level = 1; level <= last_power; level *= 2) levels.push_back(static_cast<float>(level));
    levels.insert(levels.end(), ending.begin(), ending.end());
    return levels;
}

struct CreatorRig : BlockRig {
    explicit CreatorRig(std::string type = "SNRCurveCreator") : BlockRig(std::move(type), {{"nbr_snr_points", 4}}) {
        feed("weber_snr_short_in", weber_curve{{0, 4000}, {0, 4000}}).feed("max_weber_short_in", 2000);
        feed("weber_bp_in", 400.f);
    }

    // Relies on the inputs from the constructor staying in force from run to run. The default
    // blend of -1 stands for no blend zone.
    BlockRig& with(std::vector<noise_data> records, int index_long = 0, noise_blend blend = {-1}) {
        return feed("noise_properties_short_in", noise_properties{blend, keep(std::move(records)), index_long}).run();
    }

    snr_raw const& raw() const { return output<snr_raw>("snr_raw_out"); }
    snr_curve const& green(std::string const& port = "snr_short_out") const { return output<snr_rgb>(port).g; }
};

TEST(SNRCurveCreator, TheGridRunsToTheTopCodeAndHoldsTheBreakPoint) {
    CreatorRig rig;
    rig.with({record(4031)});
    EXPECT_THAT(rig.green().signal, Near({0, 400, 1000, 2000}));
    EXPECT_THAT(rig.green().temporal, Near({0, 20, 31.62f, 44.72f}));
    EXPECT_EQ(rig.raw().white_level, 4031);

    rig.reconfigure({{"nbr_snr_points", 5}});
    noise_blend const blend{0.5f, 0.75f, 0, 1, 0};
    rig.with({record(16000, 16), record(1000)}, 1, blend);
    // The blend zone runs from 0.5 to 0.75 of the long record's 1000 levels, so 500 and 750 join
    // the break point on the grid. `index_long` picks that record, which is why swapping both the
    // records and the index gives the same grid.
    EXPECT_THAT(rig.green().signal, Near({0, 400, 500, 750, 2000}));
    rig.with({record(1000), record(16000, 16)}, 0, blend);
    EXPECT_THAT(rig.green().signal, Near({0, 400, 500, 750, 2000}));
    EXPECT_EQ(rig.raw().white_level, 1000);  // the raw curve goes by position, not by the index
}

TEST(SNRCurveCreator, RawLevelsFollowTheLargestRangeSeen) {
    CreatorRig rig;
    rig.with({record(100)});
    // After 0 come 16 levels spaced logarithmically from 1 to the largest range, so index 6 is 5 /
    // 15 of the way: 100^(1/3) = 4.642. Once 32768 = 2^15 has been seen, the same spacing gives
    // whole octaves, cut off at the white level of the current record.
    EXPECT_NEAR(rig.raw().signal[6], 4.642, 0.001);  // a third of the way, logarithmically

    rig.with({record(32768)});
    rig.with({record(100)});
    EXPECT_THAT(rig.raw().signal, Near(octaves(64, {100})));
    EXPECT_FLOAT_EQ(rig.raw().temporal.back(), 10);
    EXPECT_FLOAT_EQ(rig.raw().fpn.back(), 1);
    EXPECT_EQ(rig.raw().white_level, 100);
}

TEST(SNRCurveCreator, TheShortExposureContinuesTheLongOnesRawCurve) {
    CreatorRig rig;
    rig.with({record(32768)});
    rig.with({record(1600, 16), record(100)}, 1);
    // The long record covers the levels up to its white at 100, and the short one those above. At
    // 1600 the short record has 100 electrons and a merge gain of 16, hence 16 * 10 = 160.
    EXPECT_THAT(rig.raw().signal, Near(octaves(64, {100, 128, 256, 512, 1024, 1600})));
    EXPECT_FLOAT_EQ(rig.raw().temporal.at(8), 10);
    EXPECT_FLOAT_EQ(rig.raw().temporal.at(13), 160);
    EXPECT_FLOAT_EQ(rig.raw().fpn.at(13), 16);
    EXPECT_EQ(rig.raw().white_level, 1600);

    // A short exposure that ends below the long one's white has nothing to add.
    rig.with({record(90), record(100)}, 1);
    EXPECT_THAT(rig.raw().signal, Near(octaves(64, {100})));
}

TEST(SNRCurveCreator, UnusableInputPublishesNothingAndIsForgotten) {
    CreatorRig rig;
    auto const silent = [](BlockRig const& run) {
        return !run.published("snr_short_out") && !run.published("snr_raw_out");
    };
    for (noise_data const& bad : {record(0), record(-45), record(4031, 0), record(4031, NAN)}) {
        EXPECT_TRUE(silent(rig.with({bad})));
        EXPECT_TRUE(silent(rig.with({record(90000), bad}, 1)));
    }
    EXPECT_TRUE(silent(rig.with({})));
    EXPECT_TRUE(silent(rig.with({record(4031)}, 1)));
    EXPECT_TRUE(silent(rig.with({record(4031)}, 0, {0.5f, 0.75f})));

    rig.with({record(32768)});
    // Had the rejected runs left their range of 90000 behind, this level would be 90000^(2/3),
    // about 2008.
    EXPECT_NEAR(rig.raw().signal.at(11), 1024, 0.01);

    for (int points : {0, -1, INT_MAX}) {
        rig.reconfigure({{"nbr_snr_points", points}});
        EXPECT_TRUE(silent(rig.with({record(4031)})));
    }
    // Each input is made valid again before the next one is spoiled, so that every silence has a
    // single cause.
    rig.reconfigure({{"nbr_snr_points", 4}});
    EXPECT_TRUE(silent(rig.feed("weber_bp_in", NAN).run()));
    EXPECT_TRUE(silent(rig.feed("weber_bp_in", 400.f).feed("weber_snr_short_in", weber_curve{}).run()));
    EXPECT_TRUE(silent(rig.withdraw("weber_snr_short_in").run()));
}

TEST(SNRCurveCreatorWDR, EachExposureHasItsOwnCurveAndTopCode) {
    CreatorRig rig("SNRCurveCreatorWDR");
    noise_data long_record = record(900);
    long_record.conversion_factor = 4;
    rig.feed("noise_properties_long_in", noise_properties{{-1}, rig.keep(std::vector{long_record})});
    rig.feed("weber_snr_long_in", weber_curve{{0, 16000}, {0, 4000}}).feed("max_weber_long_in", 200);
    EXPECT_FALSE(rig.with({record(400)}).published("snr_short_out"));

    rig.feed("exposure_factor_in", 8.002f).run();
    EXPECT_THAT(rig.green().temporal, Near({0, 20, 31.62f, 44.72f}));
    // The top code of 200 lies below the break point, so the grid runs to 400. A code spans 4
    // levels of 4 electrons: code 100 holds 1600 electrons, whose root of 40 is 2.5 codes.
    EXPECT_THAT(rig.green("snr_long_out").signal, Near({0, 100, 200, 400}));
    EXPECT_THAT(rig.green("snr_long_out").temporal, Near({0, 2.5f, 3.54f, 5}));  // 16 electrons per code
    // The short exposure is brought to the long one's scale: 400 * 8.002 rounds to 3201, and its
    // noise of 20 becomes 160.04.
    EXPECT_EQ(rig.raw().white_level, 3201);
    EXPECT_NEAR(rig.raw().temporal.back(), 160.04, 0.001);

    EXPECT_FALSE(rig.feed("exposure_factor_in", INFINITY).run().published("snr_raw_out"));
}

TEST(SNRCurveCreatorWDR, PortsFollowThoseOfTheOneExposureCreator) {
    BlockRig const wdr("SNRCurveCreatorWDR");
    EXPECT_THAT(
        wdr.inputs(),
        testing::ElementsAre("noise_properties_short_in:noise_properties", "weber_snr_short_in:weber_curve",
                             "max_weber_short_in:int", "weber_bp_in:float", "noise_properties_long_in:noise_properties",
                             "weber_snr_long_in:weber_curve", "max_weber_long_in:int", "exposure_factor_in:float"));
    EXPECT_THAT(wdr.outputs(),
                testing::ElementsAre("snr_short_out:snr_rgb", "snr_raw_out:snr_raw", "snr_long_out:snr_rgb"));
    BlockRig const one("SNRCurveCreator");
    // Each list is fetched once, so that both iterators of a range below belong to the same
    // vector.
    auto const inputs = wdr.inputs();
    auto const outputs = wdr.outputs();
    EXPECT_EQ(one.inputs(), std::vector(inputs.begin(), inputs.begin() + 4));
    EXPECT_EQ(one.outputs(), std::vector(outputs.begin(), outputs.begin() + 2));
}

}  // namespace
