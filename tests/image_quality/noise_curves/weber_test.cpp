/*
 * Runs the Weber and WeberTNFMerge blocks on small inputs and checks the tone curve, the register
 * list programmed from it and the gain that shapes it. A rig pins the gain by setting both limits
 * to the same number, takes a sensor range and runs; the curve that comes out is then turned into
 * the expected register records, so curve and registers are checked against each other. The gain
 * test unpins the limits and depends on the order of its steps, because each gain starts from the
 * previous one. The merge tests add a long exposure and the factor between the two.
 */
#include <cmath>

#include "tests/support/block_rig.h"

namespace {

struct WeberRig : BlockRig {
    /// The gain is pinned to `gain`.
    explicit WeberRig(std::string type, double gain = 1)
        : BlockRig(
              std::move(type),
              {{"min_weber_gain", gain}, {"max_weber_gain", gain}, {"enable", true}, {"enable_linearization", false}}) {
        // Nothing is published without a median, so one is fed up front. Its value does not matter
        // while both gain limits are equal.
        feed("median_in", 0.1f);
    }

    WeberRig& with_range(int max_value, std::string const& port = "noise_properties_short_in") {
        feed(port, noise_properties{{-1}, keep(std::vector{noise_data{.max_value = max_value}})});
        return *this;
    }

    weber_curve const& curve(std::string const& port = "weber_short_out") const { return output<weber_curve>(port); }
};

std::uint32_t rounded(float value) { return static_cast<std::uint32_t>(std::lround(value)); }

// Builds the list expected for a curve: the enable word, then points 1 to 64 as a level of 24 bits
// followed by a code of 11 bits. Point 0 is left out, as it is (0, 0) in these curves.
std::vector<RegisterField> program_of(weber_curve const& curve, std::uint32_t enable) {
    std::vector<RegisterField> list = {{0x92000, enable, 0, 0}};
    for (std::uint32_t i = 0; i < 64; ++i) {
        list.push_back({0x92008 + 4 * i, rounded(curve.x.at(i + 1)), 0, 23});
        list.push_back({0x92208 + 4 * i, rounded(curve.y.at(i + 1)), 0, 10});
    }
    return list;
}

TEST(Weber, TheCurveIsLinearAndThenLogarithmic) {
    struct Case {
        int range;
        double gain, break_level, break_code;
    };
    // The 65 points bound 64 segments, one linear up to the break and 63 logarithmic. For range
    // 4095 at gain 1 each of the 63 adds (2047 - 763.7) / 63 = 20.4 codes. At gain 2 the break
    // comes earlier, and its code is about twice its level.
    for (Case const& c : {Case{4095, 1, 763.7, 763.7}, {4031, 2, 279.3, 557.5}}) {
        WeberRig rig("Weber", c.gain);
        rig.with_range(c.range).run();
        auto const& [x, y] = rig.curve();
        ASSERT_EQ(x.size(), 65U);
        EXPECT_EQ(std::pair(x[0], y[0]), std::pair(0.f, 0.f));
        EXPECT_NEAR(x[1], c.break_level, 0.1);
        EXPECT_NEAR(y[1], c.break_code, 0.1);
        for (int i = 2; i <= 64; ++i) {  // equal ratios of level make equal steps of code
            EXPECT_NEAR(x[i] / x[i - 1], std::pow(c.range / c.break_level, 1 / 63.0), 1e-4);
            EXPECT_NEAR(y[i] - y[i - 1], (2047 - c.break_code) / 63, 0.01);
        }
        EXPECT_EQ(y[64], 2047);
        EXPECT_EQ(rig.output<float>("weber_bp"), x[1]);
        EXPECT_EQ(rig.output<int>("max_weber_short_out"), 2047);
        EXPECT_EQ(rig.registers("regs_short_out"), program_of(rig.curve(), 1));
    }
}

// A wrong constant would show as another slope.
TEST(Weber, AtGainOneTheLinearPartHasSlopeOneForEveryTabulatedRange) {
    WeberRig rig("Weber");
    // Steps by 50 from 3596 to 4046, goes on to 4095, and then adds one bit at a time up to
    // 16777215, the largest 24-bit range.
    for (int range = 3596; range < 1 << 24; range = range < 4046 ? range + 50 : range == 4046 ? 4095 : 2 * range + 1) {
        rig.with_range(range).run();
        EXPECT_NEAR(rig.curve().y[1] / rig.curve().x[1], 1, 2e-4) << range;
    }
}

TEST(Weber, ASmallRangeOrTheSwitchGivesAStraightLine) {
    // At gain 2 a range of 1000 would reach just code 2000 of 2047, which leaves no room for a
    // logarithmic part. The second case has room, but the switch is off.
    for (auto [range, enable] : {std::pair{1000, true}, {4031, false}}) {
        WeberRig rig("Weber", 2);
        rig.reconfigure({{"enable", enable}});
        rig.with_range(range).run();
        weber_curve line{std::vector(65, static_cast<float>(range)), std::vector(65, 2047.f)};
        // Point 0 is the origin and the other 64 points coincide at (range, 2047), so a single
        // segment carries the whole line.
        line.x[0] = line.y[0] = 0;
        EXPECT_EQ(rig.curve().x, line.x);
        EXPECT_EQ(rig.curve().y, line.y);
        EXPECT_EQ(rig.registers("regs_short_out"), program_of(line, enable));
    }
}

TEST(Weber, LinearizationAppendsTheInverseTableUnderItsOwnFlag) {
    WeberRig rig("Weber");
    rig.reconfigure({{"enable_linearization", true}});
    rig.with_range(4095).run();
    // The list is taken from the second run, which shows that the inverse table is sent again and
    // not just once.
    auto const records = rig.with_range(4095).run().registers("regs_short_out");

    // 129 records for the curve, 1 for the flag and 2 for each of the 65 points of the inverse
    // table, which includes point 0.
    ASSERT_EQ(records.size(), 260U);
    EXPECT_EQ(std::vector(records.begin(), records.begin() + 129), program_of(rig.curve(), 1));
    EXPECT_EQ(records[129], (RegisterField{0x82118, 1, 0, 0, 1}));
    for (std::uint32_t i = 0; i <= 64; ++i) {
        EXPECT_EQ(records[130 + 2 * i], (RegisterField{0x82120 + 4 * i, rounded(rig.curve().y[i]), 0, 10, 1}));
        // The inverse table has the code first and then the level, stretched so that the last
        // point lands on 16777215. The record is compared with its own value to check address and
        // bits exactly; the value itself gets a tolerance of 2 below.
        RegisterField const& level = records[131 + 2 * i];
        EXPECT_EQ(level, (RegisterField{0x82328 + 4 * i, level.value, 0, 23, 1}));
        EXPECT_NEAR(level.value, 16777215.0 * rig.curve().x[i] / rig.curve().x[64], 2);
    }
}

TEST(Weber, TheGainFallsFreelyAndRisesPastTheHysteresis) {
    WeberRig rig("Weber");
    rig.reconfigure({{"min_weber_gain", 1.5},
                     {"max_weber_gain", 2},
                     {"median_target", 0.25},
                     {"weber_gain_hyst", 0.1},
                     {"weber_gain_rate_limit", 0.1}});
    rig.with_range(4031);
    // The wanted gain is median_target / median, so a median of 0.25 / target asks for exactly
    // that target. Infinity becomes a median of 0.
    auto const gain_toward = [&](float target) {
        rig.feed("median_in", 0.25f / target).run();
        return debug_value<float>("weber_gain").value();
    };

    // The gain starts at the upper limit 2, and one run changes it by at most 10 percent: 2 to
    // 1.8. From 1.75 a target of 1.9 is ignored, being below 1.75 x 1.1 = 1.925, while 2.5 passes
    // that mark and moves the gain to 1.925. NaN holds the gain. The last step would give 1.62 x
    // 0.9 = 1.458 and stops at the lower limit 1.5.
    std::pair<float, float> const steps[] = {{1, 1.8f},    {1.75f, 1.75f}, {1.9f, 1.75f},
                                             {NAN, 1.75f}, {2.5f, 1.925f}, {INFINITY, 2.0f},
                                             {1, 1.8f},    {1, 1.62f},     {1, 1.5f}};
    for (auto [target, gain] : steps) EXPECT_NEAR(gain_toward(target), gain, 1e-5) << target;

    // The first entry is valid and the second is not; neither may take effect. NaN then reads back
    // the held gain: 1.5 after the failure, and 2 once an accepted configuration has started it
    // again from the upper limit. Limits of NaN end in a gain of 1.
    EXPECT_ANY_THROW(rig.reconfigure({{"max_weber_gain", 9}, {"enable_linearization", "no"}}));
    EXPECT_EQ(gain_toward(NAN), 1.5f);
    rig.reconfigure({});
    EXPECT_EQ(gain_toward(NAN), 2);
    rig.reconfigure({{"min_weber_gain", NAN}, {"max_weber_gain", NAN}});
    EXPECT_EQ(gain_toward(3), 1);
}

TEST(WeberTNFMerge, ASceneLevelGetsTheSameCodeInBothExposures) {
    WeberRig rig("WeberTNFMerge");
    // The long exposure is 16 times the short one, so the common curve runs to 4031 x 16 = 64496.
    // The short curve has the same codes at a 16th of the levels.
    rig.with_range(4031).with_range(4031, "noise_properties_long_in").feed("exposure_factor_in", 16.f).run();
    weber_curve const& of_long = rig.curve("weber_long_out");
    EXPECT_NEAR(of_long.x.back(), 64496, 0.1);
    EXPECT_EQ(rig.curve().y, of_long.y);
    for (int i = 0; i <= 64; ++i) EXPECT_EQ(rig.curve().x[i] * 16, of_long.x[i]);
    EXPECT_EQ(rig.output<float>("weber_bp"), of_long.x[1]);
    EXPECT_EQ(rig.registers("regs_short_out"), program_of(rig.curve(), 1));

    // k = 0.0030733, so 2047 x (325.4 + 820.2) / (325.4 + 1723.7) = 1144.4, less a little for the chord.
    EXPECT_EQ(rig.output<int>("max_weber_long_out"), 1144);

    // A factor below 1 counts as 1, which makes both curves end at 4031. The switch and the
    // inverse table show in the short list alone: the long list keeps its enable word at 1 and
    // gets no table. The reference of_long sees the new output after the run.
    rig.reconfigure({{"enable", false}, {"enable_linearization", true}});
    rig.feed("exposure_factor_in", 0.5f).run();
    EXPECT_EQ(of_long.x.back(), 4031);
    EXPECT_EQ(rig.curve().x, of_long.x);
    EXPECT_EQ(rig.field("regs_short_out", 0x92000, 0, 0), 0);
    EXPECT_EQ(rig.registers("regs_long_out"), program_of(of_long, 1));
}

TEST(Weber, UnusableInputPublishesNothing) {
    WeberRig rig("Weber");
    EXPECT_FALSE(rig.feed("noise_properties_short_in", noise_properties{{-1}}).run().published("weber_short_out"));
    EXPECT_FALSE(rig.with_range(4031).withdraw("median_in").run().published("weber_short_out"));

    WeberRig merge("WeberTNFMerge", 32);
    merge.with_range(4031, "noise_properties_long_in");
    // A range of 0, a factor of NaN and a huge factor. 4031 x 1e34 = 4.0e37 still fits a float,
    // but 32 times that, with the gain pinned above, does not.
    for (auto [range, factor] : {std::pair{0, 16.f}, {4031, NAN}, {4031, 1e34f}}) {
        EXPECT_FALSE(merge.with_range(range).feed("exposure_factor_in", factor).run().published("weber_short_out"));
    }
    // The factor is made valid again so that the long exposure without data is the one thing
    // wrong.
    merge.feed("exposure_factor_in", 16.f).feed("noise_properties_long_in", noise_properties{{-1}});
    EXPECT_FALSE(merge.run().published("weber_short_out"));
}

TEST(WeberTNFMerge, PortsFollowThoseOfWeber) {
    BlockRig const merge("WeberTNFMerge");
    EXPECT_THAT(merge.inputs(),
                testing::ElementsAre("noise_properties_short_in:noise_properties", "median_in:float",
                                     "noise_properties_long_in:noise_properties", "exposure_factor_in:float"));
    EXPECT_THAT(merge.outputs(),
                testing::ElementsAre("weber_short_out:weber_curve", "max_weber_short_out:int", "weber_bp:float",
                                     "regs_short_out:pxu_reglist", "weber_long_out:weber_curve",
                                     "max_weber_long_out:int", "regs_long_out:pxu_reglist"));
    // The outputs of Weber must stay the first four here, with the same names, types and order.
    auto const outputs = merge.outputs();
    EXPECT_EQ(BlockRig("Weber").outputs(), std::vector(outputs.begin(), outputs.begin() + 4));
}

}  // namespace
