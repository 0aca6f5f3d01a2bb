/*
 * Checks the block that reshapes the exposure curve so that motion limits the exposure time and
 * gain is spent earlier instead. Limits arrive from two sources, stabiliser and tracking; each is
 * smoothed with its own alpha, and the lower one caps the time. The curve is rebuilt only when a
 * new one arrives or the cap leaves a band around the last one used. Curve, limits and exposure
 * are remembered between runs, so several tests depend on what earlier runs fed.
 */
#include <cmath>
#include <string>

#include "tests/exposure/curve/curve_points.h"
#include "tests/support/block_rig.h"

namespace {

using testing::_;
using testing::FieldsAre;

// Time rises first at gain 1, then gain rises at the longest time, so a cap shows directly as the
// time of the second point.
exp_curve const kCurve{{0.001f, 0.04f, 0.04f}, {1, 1, 16}, 50, true, true};

BlockRig compensator(Vestra::Settings const& overrides = {}) {
    // An alpha of 1 takes over a new limit at once; 0.5 goes halfway, which the expected caps
    // below rely on.
    Vestra::Settings config{
        {"eis_alpha", 1}, {"trakel_alpha", 0.5}, {"trakel_max_gain", 4}, {"deadband_multiplier", 0.1}};
    config += overrides;
    return BlockRig("AEExpCurveMotionComp", config);
}

/// The time at which the published version of `kCurve` starts to spend gain.
float cap_of(BlockRig const& rig) { return rig.output<exp_curve>("exp_curve_out").times.at(1); }

TEST(MotionComp, GainMakesUpForTheCappedTime) {
    struct Case {
        exp_curve curve;
        float limit;
        float max_gain;
        std::vector<sensor_exposure> points;
    };
    exp_curve const slanted{{0.01f, 0.05f, 0.05f}, {1, 5, 5}};
    // In the first case time stops at 0.01, gain rises to 4, time then goes on to 0.04, and gain
    // finishes at 16. A maximum gain of 0.5 adds no gain step, and 32 is cut to the curve's own
    // 16. The limit -1 is raised to the shortest time, 0.001. On the slanted curve the gain is
    // already 2 at time 0.02, and the detour rejoins it at 0.04, where its gain is 4.
    std::vector<Case> const cases{
        {kCurve, 0.01f, 4, {{0.001f, 1}, {0.01f, 1}, {0.01f, 4}, {0.04f, 4}, {0.04f, 16}}},
        {kCurve, 0.01f, 0.5f, {{0.001f, 1}, {0.01f, 1}, {0.04f, 1}, {0.04f, 16}}},
        {kCurve, 0.01f, 32, {{0.001f, 1}, {0.01f, 1}, {0.01f, 16}, {0.04f, 16}}},
        {kCurve, -1, 4, {{0.001f, 1}, {0.001f, 4}, {0.04f, 4}, {0.04f, 16}}},
        {slanted, 0.02f, 4, {{0.01f, 1}, {0.02f, 2}, {0.02f, 4}, {0.04f, 4}, {0.05f, 5}}},
        {slanted, INFINITY, 4, {{0.01f, 1}, {0.05f, 5}}},
    };
    for (Case const& c : cases) {
        BlockRig rig = compensator({{"trakel_max_gain", c.max_gain}});
        rig.feed("exp_curve_in", c.curve).feed("trakel_max_exposure_in", c.limit).run();
        EXPECT_TRUE(has_points(rig.output<exp_curve>("exp_curve_out"), c.points)) << c.limit << ' ' << c.max_gain;
    }
}

TEST(MotionComp, RepublishesOnlyForANewCurveOrALimitOutsideTheBand) {
    BlockRig rig = compensator();
    rig.feed("exp_curve_in", kCurve).feed("eis_max_exposure_in", 0.02f).run();
    // Around 0.02 the band is 0.018 to 0.022. The rebuild at 0.0221 moves its lower edge to
    // 0.01989, so 0.0198 now falls outside, though it would have been inside the first band.
    for (auto [limit, rebuilt] : {std::pair{0.0181f, false}, {0.0219f, false}, {0.0221f, true}, {0.0198f, true}}) {
        EXPECT_EQ(rig.feed("eis_max_exposure_in", limit).run().published("exp_curve_out"), rebuilt) << limit;
    }
    EXPECT_TRUE(rig.feed("exp_curve_in", kCurve).run().published("exp_curve_out"));

    // The block works from the remembered curve and carries its flicker frequency and both flags
    // over.
    rig.withdraw("exp_curve_in").feed("eis_max_exposure_in", 0.01f).run();
    EXPECT_THAT(rig.fresh_output<exp_curve>("exp_curve_out"), testing::Optional(FieldsAre(_, _, 50, true, true)));
}

TEST(MotionComp, TheTrackingLimitFallsAtOnceAndRisesSlowly) {
    BlockRig rig = compensator();
    rig.feed("exp_curve_in", kCurve);
    // An infinite limit is passed on as the curve's longest time, 0.04. The cap then rises
    // halfway, from 0.01 to 0.025, and with 0.035 to 0.03.
    for (auto [limit, passed_on, cap] :
         {std::tuple{0.01f, 0.01f, 0.01f}, {INFINITY, 0.04f, 0.025f}, {0.035f, 0.035f, 0.03f}}) {
        rig.feed("trakel_max_exposure_in", limit).run();
        EXPECT_EQ(rig.fresh_output<float>("trakel_max_exptime_out"), passed_on);
        EXPECT_FLOAT_EQ(cap_of(rig), cap);
        EXPECT_FLOAT_EQ(debug_value<float>("max_exposure_time_trakel_flt").value(), cap);
    }
    EXPECT_EQ(debug_value<float>("expcurve_max_time"), 0.04f);
}

TEST(MotionComp, OneNoLimitFromTheStabiliserKeepsLiftingTheCap) {
    BlockRig rig = compensator();
    rig.feed("exp_curve_in", kCurve).feed("eis_max_exposure_in", 0.008f).run();
    rig.reconfigure({{"eis_alpha", 0.5}});
    // Halfway from 0.008 to 0.024 is 0.016. The next run brings no new limit and leaves it there.
    EXPECT_FLOAT_EQ(cap_of(rig.feed("eis_max_exposure_in", 0.024f).run()), 0.016f);
    EXPECT_FLOAT_EQ(cap_of(rig.feed("exp_log2_in", -7.f).run()), 0.016f);
    // Infinity counts as 0.04, so the cap goes to (0.016 + 0.04) / 2 = 0.028. Unlike a finite
    // limit it keeps working in the next run, which gives 0.034.
    EXPECT_FLOAT_EQ(cap_of(rig.feed("eis_max_exposure_in", INFINITY).run()), 0.028f);
    EXPECT_FLOAT_EQ(cap_of(rig.feed("exp_log2_in", -7.f).run()), 0.034f);
}

TEST(MotionComp, ReportsTheUncappedTimeAndForgetsNothingOverBadInput) {
    BlockRig rig = compensator();
    EXPECT_FALSE(rig.feed("exp_curve_in", exp_curve{}).run().published("exp_time_without_compensation"));
    rig.feed("exp_curve_in", kCurve).feed("eis_max_exposure_in", 0.02f).feed("trakel_max_exposure_in", 0.01f).run();
    EXPECT_EQ(rig.fresh_output<float>("exp_time_without_compensation"), 0.04f);  // of the initial exposure, 0.25
    // 2^-6 at gain 1 needs a time of 1/64, which is reported although the cap is 0.01.
    EXPECT_FLOAT_EQ(rig.feed("exp_log2_in", -6.f).run().output<float>("exp_time_without_compensation"), 1.f / 64);

    // Lists of unequal length are refused first, whatever they hold.
    std::string const refusal =
        "Time and gain vectors in exposure curve must be of same length.Time vector has length ";
    for (auto [uneven, lengths] : {std::pair{exp_curve{{1, 2}, {1}}, "2 and gain vector has length 1"},
                                   {exp_curve{{NAN, 2}, {1}}, "2 and gain vector has length 1"},
                                   {exp_curve{{1}, {INFINITY, 1}}, "1 and gain vector has length 2"}}) {
        auto const feed = [&rig, curve = uneven] { rig.feed("exp_curve_in", curve).run(); };
        EXPECT_THAT(feed, Throws<std::runtime_error>(refusal + lengths));
        EXPECT_FALSE(rig.published("exp_curve_out"));
    }
    // With lists of equal length, a value that is not a number is ignored without a throw.
    rig.feed("exp_curve_in", exp_curve{{NAN}, {1}}).feed("exp_log2_in", NAN);
    rig.feed("eis_max_exposure_in", NAN).feed("trakel_max_exposure_in", NAN).run();
    EXPECT_FALSE(rig.published("exp_curve_out"));
    EXPECT_FLOAT_EQ(rig.fresh_output<float>("exp_time_without_compensation").value(), 1.f / 64);
    // The tracking limit rises from 0.01 halfway to 0.04, to 0.025, so the stabiliser's remembered
    // 0.02 is the lower one.
    EXPECT_FLOAT_EQ(cap_of(rig.feed("trakel_max_exposure_in", 0.04f).run()), 0.02f);
}

TEST(MotionComp, RefusesADeadbandThatIsNoProperFraction) {
    // Both ends of the range are excluded, and NaN is refused as well.
    for (auto [value, text] : {std::pair{0.0, "0.000000"}, {1.0, "1.000000"}, {NAN, "nan"}}) {
        EXPECT_THAT(
            [deadband = value] {
                compensator({{"deadband_multiplier", deadband}});
            },
            Throws<std::runtime_error>(std::string("Deadband val ") + text + " is out of range, valid range (0, 1)"));
    }
}

}  // namespace
