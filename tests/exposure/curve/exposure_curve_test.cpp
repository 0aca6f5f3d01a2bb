/*
 * Checks the curve class on its own, without a block around it. Most cases build a curve from time
 * and gain lists and compare its limits, lookups or printed text with values worked out by hand.
 * Lookups take the exposure, time times gain, as a log2 value. Queries that have no answer must
 * throw, and the tests compare the whole message.
 */
#include "exposure/curve/exposure_curve.h"

#include <cmath>
#include <sstream>

#include "tests/support/environment.h"

namespace {

using testing::ElementsAre;
using testing::FloatEq;

exp_curve const kTwoPoints{{0.001f, 0.01f}, {1, 4}};

TEST(ExposureCurve, LimitsAreItsEndsAndAreUndefinedWithoutPoints) {
    struct Case {
        float (ExposureCurve::*query)() const;
        float value;
        std::string quantity;
    };
    ExposureCurve const curve(kTwoPoints);
    ExposureCurve const empty(exp_curve{});
    // The exposure limits are products of time and gain: 0.001 * 1 and 0.01 * 4 = 0.04. Each
    // quantity text is pasted into the expected message, so it has to match to the letter,
    // underscore included.
    for (Case const& c : {Case{&ExposureCurve::min_exposure_time, 0.001f, "min exposure time"},
                          Case{&ExposureCurve::max_exposure_time, 0.01f, "max exposure_time"},
                          Case{&ExposureCurve::min_gain, 1, "min gain"}, Case{&ExposureCurve::max_gain, 4, "max gain"},
                          Case{&ExposureCurve::min_exposure, 0.001f, "min exposure"},
                          Case{&ExposureCurve::max_exposure, 0.04f, "max exposure"}}) {
        EXPECT_FLOAT_EQ((curve.*c.query)(), c.value) << c.quantity;
        EXPECT_THAT([&] { (empty.*c.query)(); },
                    Throws<std::runtime_error>("Exposure curve is empty, " + c.quantity + " is undefined"));
    }
    EXPECT_THROW(empty.lookup(0), std::runtime_error);
}

TEST(ExposureCurve, LookupRunsStraightInTheLogarithmsAndStopsAtTheEnds) {
    ExposureCurve const curve(kTwoPoints);
    // The second case lies halfway between the ends in log2, so time and gain are the geometric
    // means of theirs: about 0.00316 and sqrt(1 * 4) = 2. The first and last cases lie outside the
    // curve and get its end points.
    for (auto [exposure, time, gain] : {std::tuple{1e-6f, 0.001f, 1.f},
                                        {std::sqrt(0.001f * 0.04f), std::sqrt(0.001f * 0.01f), 2.f},
                                        {0.04f, 0.01f, 4.f},
                                        {1.f, 0.01f, 4.f}}) {
        sensor_exposure const found = curve.lookup(std::log2(exposure));
        EXPECT_NEAR(found.time, time, 1e-8) << exposure;
        EXPECT_NEAR(found.gain, gain, 1e-5) << exposure;
    }
}

TEST(ExposureCurve, MayStartAtTimeZero) {
    // The logarithm of time 0 is not finite, yet the lookup must still give 2^-10 = 1/1024 at gain
    // 1.
    sensor_exposure const found = ExposureCurve(exp_curve{{0, 0.01f}, {1, 1}}).lookup(-10);
    EXPECT_NEAR(found.time, 1.0 / 1024, 1e-8);
    EXPECT_EQ(found.gain, 1);
}

TEST(ExposureCurve, ANewCurveReplacesTheOldUnlessItsListsDiffer) {
    ExposureCurve curve(exp_curve{{1, 2, 4}, {1, 1, 1}});
    curve.assign(kTwoPoints);
    EXPECT_THAT(
        [&] {
            // The refused curve differs in times and hold flag, so the checks below would show a
            // partial assignment.
            curve.assign({{1, 2, 3}, {1, 2}, 50, true, true});
        },
        Throws<std::runtime_error>("Time and gain vectors in exposure curve must be of same length."
                                   "Time vector has length 3 and gain vector has length 2"));
    EXPECT_EQ(curve.times(), kTwoPoints.times);
    // The logarithms must belong to the new curve too: 0.001 * 1 and 0.01 * 4.
    EXPECT_THAT(curve.log2_exposures(), ElementsAre(FloatEq(std::log2(0.001f)), FloatEq(std::log2(0.04f))));
    EXPECT_FALSE(curve.hold());
}

TEST(ExposureCurve, FlickerIntervalIsHalfAPeriodOfTheMains) {
    EXPECT_FLOAT_EQ(ExposureCurve(exp_curve{.flicker_frequency = 60}).flicker_interval(), 1.f / 120);
    // A frequency this small counts as none, although it is not exactly 0.
    ExposureCurve const steady(exp_curve{.flicker_frequency = 1e-6f});
    EXPECT_THAT([&] { steady.flicker_interval(); },
                Throws<std::runtime_error>("Exposure curve has no flicker frequency, flicker interval is undefined"));
    EXPECT_THAT([&] { steady.check_flicker_frequency(); },
                Throws<std::runtime_error>("Exposure curve has no flicker frequency"));

    // Only a frequency near 0 has no interval; what is not a number gives none either, without a throw.
    ExposureCurve const unknown(exp_curve{.flicker_frequency = NAN});
    EXPECT_TRUE(std::isnan(unknown.flicker_interval()));
    EXPECT_NO_THROW(unknown.check_flicker_frequency());
    // The sign is kept: 1 / (2 * -50) = -0.01.
    EXPECT_FLOAT_EQ(ExposureCurve(exp_curve{.flicker_frequency = -50}).flicker_interval(), -0.01f);
}

TEST(ExposureCurve, PrintsFiveLines) {
    std::ostringstream text;
    text << ExposureCurve(exp_curve{{0.001f, 0.01f}, {1, 4}, 50, true, false});
    EXPECT_EQ(text.str(),
              "    Exposure times:    [0.001, 0.01]\n"
              "    Gains:             [1, 4]\n"
              "    Flicker-frequency: 50\n"
              "    Suppress flicker:  1\n"
              "    Hold:              0\n");
}

}  // namespace
