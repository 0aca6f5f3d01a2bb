/*
 * Checks the noise model against results worked out by hand, from the noise at one sensor level up
 * to the curves of a colour. The sigma functions give the noise at linear levels,
 * noise_through_curve carries it through a companding curve, and compute_snr_rgb yields both kinds
 * of noise on a grid of codes. Models refer to their records through CountedArray, so the vectors
 * have to outlive them.
 */
#include <cmath>
#include <sstream>

#include "runtime/noise/noise_model.h"
#include "runtime/noise/snr_curves.h"
#include "tests/support/environment.h"

namespace {

using testing::Each;
using testing::ElementsAre;
using testing::FloatEq;
using testing::FloatNear;

constexpr noise_blend kSingle{-1, -1, -1, -1, 0};

/// Noise that does not depend on the signal, on a curve that is a straight line, makes results easy to foresee.
noise_data flat_noise(float temporal, float fpn, int max_value, float merge_gain = 1) {
    // At level 1000 shot noise adds 1000 / 1e9 = 1e-6 to the variance, which vanishes beside a
    // sigma of 2. The other terms are multiplied by the factor here and divided by it again in the
    // sigma.
    constexpr float kNoShotNoise = 1e9f;
    return {kNoShotNoise, temporal * kNoShotNoise, max_value, 0, fpn * kNoShotNoise, 0, 2, 1, 1, 1, merge_gain};
}

auto Near(float expected) { return FloatNear(expected, expected * 1e-4f); }

TEST(NoiseSigmas, FollowTheSensorModel) {
    noise_data const record{.conversion_factor = 2, .read_noise = 2, .prnu = 0.5f, .dsnu = 1, .black_level = 10};
    // At or below black the signal counts as 0, which leaves sqrt(2 * 2) / 2 = 1. Level 16 is 6
    // above black and gives sqrt(4 + 6 * 2) / 2 = 2.
    EXPECT_THAT(temporal_noise_sigma({0, 10, 16}, record), ElementsAre(1, 1, 2));
    EXPECT_THAT(fixed_pattern_noise_sigma({0, 18}, record), ElementsAre(0.5f, 1.5f));
    EXPECT_TRUE(std::isnan(temporal_noise_sigma(NAN, record)));
}

TEST(NoiseProperties, CheckPrintAndCopy) {
    std::vector<noise_data> records{{1, 2, -3, 4, 5, 6, 7, 8, 9, 10, 0.5f}};
    noise_properties const model{{0.25f, 0.5f, 0, 1, 1}, CountedArray<noise_data>::of(records), 0};
    std::ostringstream text;
    text << model;
    EXPECT_EQ(text.str(),
              "blend.start: 0.25, blend.stop: 0.5, blend.start_weight: 0, blend.stop_weight: 1, "
              "blend.wb_comp_enable: 1, index_long_exposure: 0, noise_data[0].conversion_factor: 1, "
              "noise_data[0].read_noise: 2, noise_data[0].max_value: -3, noise_data[0].prnu: 4, noise_data[0].dsnu: 5, "
              "noise_data[0].black_level: 6, noise_data[0].r_gain: 7, noise_data[0].g_gain: 8, "
              "noise_data[0].b_gain: 9, noise_data[0].global_gain: 10, noise_data[0].merge_gain: 0.5, ");

    noise_properties copy;
    std::vector<noise_data> storage(3);
    copy_noise_properties(copy, model, storage);
    EXPECT_EQ(storage, records);
    // The model still refers to this vector and turns invalid with it, while the copy has its
    // record in storage, which was cut from three records to one.
    records[0].merge_gain = INFINITY;
    EXPECT_FALSE(is_valid(model));
    EXPECT_TRUE(is_valid(copy));

    EXPECT_FALSE(has_required_records(copy)) << "a blend needs two records";
    copy.blend = kSingle;
    EXPECT_TRUE(has_required_records(copy));
    for (int index : {-1, 1}) EXPECT_FALSE(has_required_records({kSingle, copy.noise_data, index}));
}

TEST(LevelGrid, MergesTheFixedLevelsIntoTheSpacedOnes) {
    // Three of the six places go to the fixed levels, which leaves 0, 5 and 10 for the spacing.
    // Duplicates stay, and so do levels beyond the range.
    EXPECT_THAT(make_level_grid(0, 10, 6, {99, 5, 2}), ElementsAre(0, 2, 5, 5, 10, 99));
    EXPECT_THAT(make_level_grid(0, 10, 1, {7, 3}), ElementsAre(3, 7));
}

TEST(NoiseThroughCurve, ScalesWithTheSlopeAlsoAroundBlack) {
    auto const out = noise_through_curve({0, 100}, {{4, 10}, {1, 2}}, {0, 1000}, {0, 3000}, 10, 5);
    EXPECT_THAT(out, ElementsAre(ElementsAre(Near(12), Near(30)), ElementsAre(Near(3), Near(6))));

    // At a hard clip, what is left is one half of a Gaussian: sqrt(1/2 - 1/(2 pi)) of its deviation.
    EXPECT_THAT(noise_through_curve({1000}, {{10}}, {0, 1000}, {0, 1000}, 100, 5)[0],
                ElementsAre(FloatNear(5.838f, 0.01f)));
    EXPECT_THROW(noise_through_curve({1}, {{1}}, {}, {}, 10, 5), std::length_error);
}

TEST(NoiseThroughCurve, NoNoiseNeverRoundsToNaN) {
    std::vector<float> const levels = make_level_grid(0, 4000, 500, {});
    // Without noise the variance is a difference of two almost equal numbers. Rounding can leave
    // it just below 0, where the root would be NaN.
    auto const out = noise_through_curve(levels, {std::vector<float>(500)}, {0, 100, 4031}, {0, 700, 2047}, 10, 5);
    EXPECT_THAT(out[0], Each(FloatNear(0, 1e-3f)));
}

TEST(SnrCurves, AColoursGainScalesItsReadNoiseAndTheRootOfItsShotNoise) {
    std::vector<noise_data> const records{{1, 3, 400, 0, 1, 0, 4, 1, 1, 1, 1}};
    snr_rgb const snr =
        compute_snr_rgb(3, {kSingle, CountedArray<noise_data>::of(records), 0}, {0, 8000}, {0, 4000}, {8});

    EXPECT_THAT(snr.g.signal, ElementsAre(0, 8, 400));
    EXPECT_THAT(snr.g.temporal, ElementsAre(Near(1.5f), Near(2.5f), Near(std::sqrt(9.0f + 800) / 2)));
    // The slope is 1/2, so code 8 stands for level 16. Red's gain of 4 makes that 4 on the sensor,
    // and the result is sqrt(9 + 4) * 4 / 2.
    EXPECT_THAT(snr.r.temporal, ElementsAre(Near(6), Near(2 * std::sqrt(9.0f + 4)), Near(2 * std::sqrt(9.0f + 200))));
    EXPECT_THAT(snr.r.fpn, Each(Near(2)));
    EXPECT_EQ(snr.b, snr.g);
}

TEST(SnrCurves, OneExposureTakesItsCodesFromTheFirstRecordAndItsNoiseFromTheLongOne) {
    std::vector<noise_data> const records{flat_noise(2, 1, 1000), flat_noise(4, 3, 500)};
    snr_rgb const snr =
        compute_snr_rgb(3, {kSingle, CountedArray<noise_data>::of(records), 1}, {0, 4000}, {0, 4000}, {});
    EXPECT_THAT(snr.g.signal, ElementsAre(0, 500, 1000));
    EXPECT_THAT(snr.g.temporal, Each(Near(4)));
    EXPECT_THAT(snr.g.fpn, Each(Near(3)));
    EXPECT_THAT(snr.r.temporal, Each(Near(8))) << "red's gain of 2 scales noise that does not depend on the signal";
}

TEST(SnrCurves, TwoExposuresHandOverAcrossTheBlendZone) {
    std::vector<noise_data> const records{flat_noise(2, 1, 1000, 8), flat_noise(4, 2, 1000)};
    auto const curves = [&](noise_blend const& blend) {
        return compute_snr_rgb(5, {blend, CountedArray<noise_data>::of(records), 1}, {0, 4000}, {0, 4000}, {300});
    };

    // On the long scale the temporal noise is 4 in the long exposure and 16 in the short one.
    snr_rgb const snr = curves({0.2f, 0.4f, 0.25f, 0.75f, 0});
    EXPECT_THAT(snr.g.signal, ElementsAre(0, FloatEq(200), 300, FloatEq(400), 1000));
    // At 200 the short exposure weighs 0.25, so 4 + 0.25 * (16 - 4) = 7; at 400 it weighs 0.75,
    // which gives 13, and 300 lies midway. Red's gain of 2 moves its zone to 400 and 800, so 300
    // still shows the long exposure alone.
    EXPECT_THAT(snr.g.temporal, ElementsAre(Near(4), Near(7), Near(10), Near(13), Near(16)));
    EXPECT_THAT(snr.g.fpn, ElementsAre(Near(2), Near(3.5f), Near(5), Near(6.5f), Near(8)));
    EXPECT_THAT(snr.r.signal, ElementsAre(0, 300, FloatEq(400), FloatEq(800), 1000));
    EXPECT_THAT(snr.r.temporal, ElementsAre(Near(8), Near(8), Near(14), Near(26), Near(32)));

    // With the last blend member set, the colour gain no longer moves the zone.
    EXPECT_EQ(curves({0.2f, 0.4f, 0.25f, 0.75f, 1}).r.signal, snr.g.signal);
    // A zone without width puts code 500 into the grid twice, and both take the start weight.
    EXPECT_THAT(curves({0.5f, 0.5f, 0.25f, 0.75f, 0}).g.temporal,
                ElementsAre(Near(4), Near(4), Near(7), Near(7), Near(16)));
}

}  // namespace
