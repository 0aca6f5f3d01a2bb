/*
 * Runs the single-exposure block through its named ports and checks the time and gain pairs it
 * publishes. In most tests a curve is fed first, and then each step gives a frame number and a
 * wanted exposure as a base-2 logarithm. The curve stays in force over later frames, so a test
 * feeds it again only to change it. Expected pairs can be checked by hand, since time multiplied
 * by gain equals two to the wanted logarithm unless a limit of the curve or of the gain
 * intervenes.
 */
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "tests/exposure/actuators/actuator_rig.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

BlockRig single(Vestra::Settings const& overrides = {}) { return BlockRig("SingleExposureActuator", overrides); }

TEST(SingleExposureActuator, StartsAtAnEighthOfTheMainsAndThenFollowsTheCurve) {
    BlockRig rig = single();
    EXPECT_THAT(published_exposures(rig), ElementsAre(Exposure(1.f / 120, 1)));
    // ElementsAre compares in order, so this pins the sequence of the ports as well as their names
    // and types.
    EXPECT_THAT(rig.inputs(), ElementsAre("exposure_short_log2:float", "exp_curve_in:exp_curve", "median_in:float",
                                          "frame_time_in:frame_timestamp", "mae_max_exptime_in:float"));
    EXPECT_THAT(rig.outputs(),
                ElementsAre("mae_compensation_status_out:bool", "sensor_exposure_out:sensor_exposure_array"));

    rig.feed("exp_curve_in", kPowersOfTwo);
    // The outer rows show the clamping: 2^-12 lies below the curve's start of 2^-10 s, and 2^0
    // lies above its end, 1/32 s at gain 16, which is only 1/2. Between them time grows first,
    // then gain: 2^-3 is 1/32 s at gain 4.
    for (auto [wanted, time, gain] :
         {std::tuple{-12.f, 1.f / 1024, 1.f}, {-7.f, 1.f / 128, 1.f}, {-3.f, 1.f / 32, 4.f}, {0.f, 1.f / 32, 16.f}}) {
        EXPECT_THAT(published_exposures(step(rig, 0, wanted)), ElementsAre(Exposure(time, gain))) << wanted;
    }
}

TEST(SingleExposureActuator, PublishesOnlyForAFrameThatBringsAWantedExposure) {
    BlockRig rig = single();
    // The wanted exposure comes without a frame time here, and the frame time that follows does
    // not revive it: both must arrive for the same run.
    rig.feed("exp_curve_in", kPowersOfTwo).feed("exposure_short_log2", -7.f).run();
    EXPECT_FALSE(rig.published("sensor_exposure_out"));
    EXPECT_FALSE(rig.feed("frame_time_in", frame_time(1)).run().published("sensor_exposure_out"));
    EXPECT_FALSE(rig.feed("median_in", 0.2f).run().published("sensor_exposure_out"));
    EXPECT_THAT(published_exposures(step(rig, 2, -7)), ElementsAre(Exposure(1.f / 128, 1)));
}

TEST(SingleExposureActuator, WithoutAUsableCurveOrExposurePublishesNothingAndThenRecovers) {
    BlockRig rig = single();
    EXPECT_NO_THROW(step(rig, 0, -7));  // no curve yet
    EXPECT_THAT(published_exposures(rig), IsEmpty());

    rig.feed("exp_curve_in", exp_curve{});
    EXPECT_THAT(published_exposures(step(rig, 1, -7)), IsEmpty());

    rig.feed("exp_curve_in", kPowersOfTwo);
    for (float bad : {NAN, INFINITY, -INFINITY}) EXPECT_THAT(published_exposures(step(rig, 2, bad)), IsEmpty());
    rig.withdraw("exposure_short_log2").feed("frame_time_in", frame_time(3)).run();
    EXPECT_THAT(published_exposures(rig), IsEmpty());

    // The wanted 2^-3 lies past the 1/32 s end of this curve, where the gain is NaN, so the curve
    // is accepted but yields no pair to publish.
    rig.feed("exp_curve_in", exp_curve{{1.f / 1024, 1.f / 32}, {1, NAN}});
    EXPECT_THAT(published_exposures(step(rig, 4, -3)), IsEmpty());

    rig.feed("exp_curve_in", kPowersOfTwo);
    EXPECT_THAT(published_exposures(step(rig, 5, -3)), ElementsAre(Exposure(1.f / 32, 4)));
}

TEST(SingleExposureActuator, RefusesACurveWithMoreTimesThanGains) {
    BlockRig rig = single();
    rig.feed("exp_curve_in", kPowersOfTwo).run();
    rig.feed("exp_curve_in", exp_curve{{0.001f, 0.01f}, {1}});
    EXPECT_THROW(rig.run(), std::runtime_error);
    // Gain 4 at 1/32 s can only come from the first curve, so the refused one has not replaced it.
    EXPECT_THAT(published_exposures(step(rig, 0, -3)), ElementsAre(Exposure(1.f / 32, 4)));
}

TEST(SingleExposureActuator, BrightScenesTradeTimeForGainAlongTheFilteredMedian) {
    // Medians of 1/16 to 1/4 scale the time by 2 to 1/2; a median filtered halfway scales it by 1.
    BlockRig rig = single({{"time_scale_median_lo", 1.0 / 16},
                           {"time_scale_median_hi", 0.25},
                           {"time_scale_lo", 2},
                           {"time_scale_hi", 0.5},
                           {"median_filter_half_time", 1}});
    rig.feed("exp_curve_in", kPowersOfTwo);
    // The second median is not one: it leaves the filter as it was.
    std::int64_t second = 0;
    // The product stays 1/8 throughout; only the split moves. A median of 1 counts as the upper
    // bound 1/4 and halves 1/32 s to 1/64 s. Halfway from there to 1/16, in logarithms, is 1/8,
    // with scale 1. Halfway back to 1/4 is 2^-2.5, with scale 2^-0.5, hence 2^-5.5 s at gain
    // 2^2.5.
    for (auto [median, time, gain] : {std::tuple{1.f, 1.f / 64, 8.f},
                                      {NAN, 1.f / 64, 8.f},
                                      {1.f / 16, 1.f / 32, 4.f},
                                      {1.f, std::exp2(-5.5f), std::exp2(2.5f)}}) {
        rig.feed("median_in", median).feed("frame_time_in", frame_timestamp{second++, 0});
        EXPECT_THAT(published_exposures(rig.feed("exposure_short_log2", -3.f).run()), ElementsAre(Exposure(time, gain)))
            << median;
    }
}

TEST(SingleExposureActuator, OnAFlickerFreeCurveEveryTimeIsAWholeNumberOfIntervals) {
    BlockRig rig = single();
    rig.feed("exp_curve_in", exp_curve{{0.01f, 0.03f, 0.03f}, {1, 1, 8}, 50, true, false});
    int frame = 0;
    // The sweep starts below the curve's first time and runs past its greatest exposure, 0.03 s at
    // gain 8, so both clamped ends are covered too.
    for (float wanted = std::log2(0.002f); wanted < 0; wanted += 0.25f) {
        std::vector<sensor_exposure> const out = published_exposures(step(rig, frame++, wanted));
        ASSERT_EQ(out.size(), 1u) << wanted;
        float const intervals = out[0].time / 0.01f;
        EXPECT_NEAR(intervals, std::round(intervals), 1e-4) << wanted;
        // Zero is a whole number as well, so the rounding check alone would let a time of 0 pass.
        EXPECT_GE(intervals, 1) << wanted;
    }
}

TEST(SingleExposureActuator, FlickerQuantisationKeepsTheExposureWhereTheGainAllows) {
    exp_curve const reduced{{0.001f, 0.03f, 0.03f}, {1, 1, 8}, 50, true, false};
    exp_curve const low_gain{{0.001f, 0.03f}, {0.5f, 0.5f}, 50, true, false};
    exp_curve const short_times{{0.001f, 0.008f, 0.008f}, {1, 1, 8}, 50, true, false};
    struct Case {
        exp_curve curve;
        float exposure;
        sensor_exposure expected;
    };
    // At 50 Hz an interval is half a period, 0.01 s. Times are rounded down to whole intervals and
    // the gain makes up the rest: 0.025 s becomes 0.02 s at 1.25, and 0.016 s becomes 0.01 s at
    // 1.6. The gain does not go below 1, so in the low-gain case 0.0125 / 0.02 = 0.625 is raised
    // to 1 and the exposure comes out larger than wanted.
    for (Case const& c : {Case{reduced, 0.025f, {0.02f, 1.25f}}, Case{reduced, 0.016f, {0.01f, 1.6f}},
                          Case{reduced, 0.005f, {0.005f, 1}},  // shorter than an interval even at the least gain
                          Case{low_gain, 0.0125f, {0.02f, 1}},
                          // One interval, above the curve's longest time: meant so, the flicker matters more.
                          Case{short_times, 0.016f, {0.01f, 1.6f}}}) {
        BlockRig rig = single();
        rig.feed("exp_curve_in", c.curve);
        EXPECT_THAT(published_exposures(step(rig, 0, std::log2(c.exposure))),
                    ElementsAre(Exposure(c.expected.time, c.expected.gain)))
            << c.exposure;
    }

    BlockRig rig = single();
    // A frequency of 0 leaves the interval undefined, and the error appears when a frame is run,
    // not when the curve is fed.
    rig.feed("exp_curve_in", exp_curve{{0.01f}, {1}, 0, true, false});
    EXPECT_THAT([&] { step(rig, 0, -7); },
                Throws<std::runtime_error>("Exposure curve has no flicker frequency, flicker interval is undefined"));
}

TEST(SingleExposureActuator, ReportsAtMostOnceASecondWhetherTheTimeExceedsTheMotionLimit) {
    BlockRig rig = single();
    rig.feed("exp_curve_in", kPowersOfTwo);
    EXPECT_FALSE(step(rig, 0, -6).published("mae_compensation_status_out"));  // no limit yet

    // The limit lies 0.5 microseconds under the 1/128 s that is published next, yet the status is
    // false: so small an excess does not count.
    rig.feed("mae_max_exptime_in", 1.f / 128 - 5e-7f);
    EXPECT_EQ(step(rig, 30, -7).fresh_output<bool>("mae_compensation_status_out"), false);
    // This time, 1/64 s, is over the limit, but the last report was one frame ago; the change
    // shows only at frame 60, thirty frames after that report.
    EXPECT_FALSE(step(rig, 31, -6).published("mae_compensation_status_out"));
    EXPECT_EQ(step(rig, 60, -6).fresh_output<bool>("mae_compensation_status_out"), true);
}

TEST(SingleExposureActuator, TheDebugOverrideReplacesWhatWasComputed) {
    BlockRig rig =
        single({{"debug.override_enabled", true}, {"debug.override_time_long", 0.02}, {"debug.override_gain_long", 3}});
    rig.feed("exp_curve_in", kPowersOfTwo);
    // The curve alone would give 1/128 s at gain 1 here, so the expected pair can only come from
    // the override.
    EXPECT_THAT(published_exposures(step(rig, 0, -7)), ElementsAre(Exposure(0.02f, 3)));

    // Beyond a float, never for the sensor: refused, and the former override stays.
    EXPECT_THAT(
        [&] {
            rig.reconfigure({{"debug.override_time_long", 1e300}});
        },
        Throws<std::invalid_argument>("block: debug.override_time_long must be finite and above 0"));
    EXPECT_THAT(published_exposures(step(rig, 1, -7)), ElementsAre(Exposure(0.02f, 3)));
}

}  // namespace
