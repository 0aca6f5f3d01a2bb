/*
 * Checks the block that estimates the signal-to-noise ratio in decibels at the median level, from
 * one exposure or from a long and a short one. Medians, exposures and noise properties are fed to
 * a rig, and the ratio, the combined median and some debug values are compared with results worked
 * out by hand. Most cases use pure shot noise, where the ratio depends on the electron count
 * alone. The later tests cover inputs that are missing or give no usable exposure ratio, and
 * refused configurations.
 */
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;

constexpr float kTolerance = 1e-4f;

/// Without read noise, one electron per level and a range of `white`: the ratio is 10 log10(white * level).
sensor_raw_properties shot_noise_only(int white = 1000) { return {.conversion_factor = 1, .white_level = white}; }

// Inputs for two exposures. The defaults put the long median on the short scale by dividing it by
// 8, so a test names only the fields it changes.
struct Frame {
    float short_median;
    float long_median;
    sensor_exposure short_exposure{0.001f, 1};
    sensor_exposure long_exposure{0.008f, 1};  // eight times the short one
    sensor_raw_properties short_raw = shot_noise_only();
};

// Feeds all six inputs before the one run. The long exposure always has a white level of 1000;
// only the short one's noise properties vary.
BlockRig& run(BlockRig& rig, Frame const& frame) {
    return rig.feed("hist_median0_in", frame.short_median)
        .feed("hist_median1_in", frame.long_median)
        .feed("sensor_exposure0_in", frame.short_exposure)
        .feed("sensor_exposure1_in", frame.long_exposure)
        .feed("noise_properties0_in", frame.short_raw)
        .feed("noise_properties1_in", shot_noise_only())
        .run();
}

float snr(BlockRig const& rig) { return rig.fresh_output<float>("snr_at_median_out").value(); }
float median(BlockRig const& rig) { return rig.fresh_output<float>("median_out").value(); }

TEST(SNRAtMedian, OneExposureCountsReadAndShotNoiseAboveBlack) {
    BlockRig rig("SNRAtMedian", {{"nbr_exposures", 1}});
    // With one exposure the ports numbered 1 do not exist at all.
    EXPECT_THAT(rig.inputs(), ElementsAre("hist_median0_in:float", "noise_properties0_in:sensor_raw_properties",
                                          "sensor_exposure0_in:sensor_exposure"));

    rig.feed("hist_median0_in", 0.5f).feed("noise_properties0_in", shot_noise_only()).run();
    EXPECT_NEAR(snr(rig), 10 * std::log10(500.f), kTolerance);
    EXPECT_EQ(median(rig), 0.5f);
    EXPECT_EQ(debug_value<float>("normalized_median"), 0.5f);
    EXPECT_EQ(debug_value<float>("exposure0"), std::nullopt);  // the exposure is not needed

    // 250 levels above black; noise sqrt(10^2 + 2 * 250) electrons, half as many levels.
    sensor_raw_properties const raw{.conversion_factor = 2, .read_noise = 10, .white_level = 1100, .black_level = 100};
    rig.feed("hist_median0_in", 0.25f)
        .feed("noise_properties0_in", raw)
        .feed("sensor_exposure0_in", sensor_exposure{0.01f, 4});
    // Level 0.25 * (1100 - 100) = 250 is 500 electrons. Variances add up to 100 + 500 = 600, so
    // the noise is 24.5 electrons or 12.25 levels, and the ratio is about 26.2 dB.
    EXPECT_NEAR(snr(rig.run()), 20 * std::log10(250 / (std::sqrt(600.f) / 2)), kTolerance);
    EXPECT_NEAR(debug_value<float>("snr_at_median").value(), snr(rig), kTolerance);
    // The debug time is a million times the input, 0.01 giving 10000, while `exposure0` is plain
    // time times gain, 0.01 * 4.
    EXPECT_NEAR(debug_value<float>("exposure0_time").value(), 1e4f, 1e-2f);
    EXPECT_EQ(debug_value<float>("exposure0_gain"), 4.f);
    EXPECT_NEAR(debug_value<float>("exposure0").value(), 0.04f, 1e-7f);
}

// The expected ratio is the better of the two exposures at the combined median. At 0.05 the long
// one has 0.05 * 8 * 1000 = 400 electrons against 50 in the short one. At 0.2 the long one is held
// at 1000 electrons, 30 dB, which beats the short one's 200 until the short white level of 200000
// gives 40000.
TEST(SNRAtMedian, TwoExposuresHandOverFromTheLongToTheShortNearSaturation) {
    struct Case {
        Frame frame;
        float median;
        float snr;
    };
    // On the short exposure's scale the long one saturates at 1/8; its median counts up to 0.7 of that.
    for (auto const& [frame, expected_median, expected_snr] : std::vector<Case>{
             {{.short_median = 0.06f, .long_median = 0.4f}, 0.05f, 10 * std::log10(400.f)},
             // Halfway from 0.1 to the short median 0.2; beyond 1/8, the long one counts at its white level.
             {{.short_median = 0.2f, .long_median = 0.8f}, 0.15f, 30},
             {{.short_median = 0.2f, .long_median = 0.95f}, 0.2f, 30},
             {{.short_median = 0.2f, .long_median = 0.95f, .short_raw = shot_noise_only(200000)},
              0.2f,
              10 * std::log10(40000.f)},
         }) {
        BlockRig rig("SNRAtMedian", {{"nbr_exposures", 2}});
        run(rig, frame);
        EXPECT_NEAR(median(rig), expected_median, 1e-6f) << frame.long_median;
        EXPECT_NEAR(snr(rig), expected_snr, kTolerance) << frame.long_median;
        EXPECT_NEAR(debug_value<float>("exposure1_time").value(), 8000, 1e-2f);
    }
}

TEST(SNRAtMedian, ALongExposureBelowTheShortOneCountsAsEqual) {
    BlockRig rig("SNRAtMedian", {{"nbr_exposures", 2}});
    Frame frame{.short_median = 0.3f, .long_median = 0.5f, .short_exposure = {0.01f, 1}};
    // Both shares give a ratio below 1, which is taken as 1, so the long median 0.5 stays
    // unscaled. Only 0.9 is logged; 0.97 passes silently, which is why the log is read once after
    // the loop.
    for (float share : {0.9f, 0.97f}) {
        frame.long_exposure = {0.01f * share, 1};
        run(rig, frame);
        EXPECT_EQ(median(rig), 0.5f);
        EXPECT_NEAR(snr(rig), 10 * std::log10(500.f), kTolerance);
    }
    EXPECT_THAT(take_log(),
                ElementsAre(Logged(4, "WARNING: EF was less than 1.0: long exp = 0.009, short exp = 0.01")));
}

TEST(SNRAtMedian, PublishesNothingWhileAnyInputLacksData) {
    BlockRig never_complete("SNRAtMedian", {{"nbr_exposures", 2}});
    never_complete.feed("hist_median0_in", 0.1f).feed("hist_median1_in", 0.5f).run();
    EXPECT_EQ(debug_value<float>("snr_at_median"), std::nullopt);

    for (std::string const port : {"hist_median0_in", "hist_median1_in", "sensor_exposure0_in", "sensor_exposure1_in",
                                   "noise_properties0_in", "noise_properties1_in"}) {
        BlockRig rig("SNRAtMedian", {{"nbr_exposures", 2}});
        // A complete run comes first, so the silence afterwards can only come from the withdrawn
        // port. Unlike with one exposure, the exposures themselves are required here.
        run(rig, {.short_median = 0.1f, .long_median = 0.5f});
        rig.withdraw(port).run();
        EXPECT_FALSE(rig.published("snr_at_median_out")) << port;
        EXPECT_FALSE(rig.published("median_out")) << port;
    }

    // Exposures that give no ratio of the two: no scale to put the long median on.
    for (auto [shorter, longer] : {std::pair<float, float>{0, 0}, {NAN, 0.008f}, {0.001f, NAN}, {INFINITY, INFINITY}}) {
        BlockRig rig("SNRAtMedian", {{"nbr_exposures", 2}});
        run(rig,
            {.short_median = 0.1f, .long_median = 0.5f, .short_exposure = {shorter, 1}, .long_exposure = {longer, 1}});
        EXPECT_FALSE(rig.published("median_out")) << shorter << ' ' << longer;
        EXPECT_FALSE(rig.published("snr_at_median_out")) << shorter << ' ' << longer;
    }
}

TEST(SNRAtMedian, RefusesExposureCountsOtherThanOneOrTwo) {
    // The count is checked while the block is created, so the construction itself sits inside the
    // lambda.
    for (int count : {0, 3, -1}) {
        EXPECT_THAT(
            [&] {
                BlockRig("SNRAtMedian", {{"nbr_exposures", count}});
            },
            ::Throws<std::runtime_error>("Only supporting 1 or 2 exposures."))
            << count;
    }
}

}  // namespace
