/*
 * Checks three noise helpers by their results alone, each called directly with literal inputs and
 * no shared state. One turns a bias and a sensitivity into register codes, one picks shifts for a
 * pair of noise levels, and one edits the temporal curves of its argument in place.
 */
#include "image_quality/noise_filter/noise_levels.h"

#include "tests/support/environment.h"

namespace {

using namespace noise_filter;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::FloatNear;

TEST(NoiseFilterLevels, QuantizingMakesTheSmallerCodeWholeWithinEveryLimit) {
    struct Case {
        float bias, sens, noise;
        float bias_code, sens_code, scale;
    };
    for (Case const& c : {
             // The scale is 255 x bias / bias code, and the sensitivity code is sensitivity x
             // scale. In the third case the limit of 51 needs 127.5 / 51 = 2.5, so the bias code
             // becomes 3 and the scale 42.5.
             Case{0.5f, 2, 10, 1, 255, 127.5f},
             {0.2f, 1, 0, 1, 51, 51},             // limited by the bias
             {0.5f, 5, 10, 3, 212.5f, 42.5f},     // by the sensitivity, to 51
             {0.5f, 2, 85, 15, 17, 8.5f},         // by the noise, to 9
             {1, 1.5f, 85, 29.423f, 13, 8.667f},  // the sensitivity code is the smaller
             {0.5f, 0.1f, 85, 255, 0.05f, 0.5f},  // and would be 0.9, so the bias code takes its whole field
         }) {
        EXPECT_THAT(quantize_bias_sens(c.bias, c.sens, c.noise),
                    FieldsAre(FloatNear(c.bias_code, 1e-3f), FloatNear(c.sens_code, 1e-3f),
                              FloatNear(std::sqrt(c.scale), 1e-3f)));
    }
}

TEST(NoiseFilterLevels, ShiftsBringTheNoiseIntoEightBitsWithinTheirBudget) {
    EXPECT_THAT(noise_shifts(256, 256, 3), FieldsAre(0, 0, 256));
    EXPECT_THAT(noise_shifts(300, 300, 3), FieldsAre(1, 0, 150));
    EXPECT_THAT(noise_shifts(40, 120, 3), FieldsAre(0, 2, 40));
    EXPECT_THAT(noise_shifts(40, 100, 3), FieldsAre(0, 1, 50));
    // The first shift applies to both levels, the second to the second level alone: 4800 >> 2 >> 1
    // = 600 exceeds 600 >> 2 = 150.
    EXPECT_THAT(noise_shifts(600, 4800, 3), FieldsAre(2, 1, 600));
    EXPECT_THAT(noise_shifts(8000, 16000, 3), FieldsAre(3, 0, 2000));
    EXPECT_THAT(noise_shifts(0, 0, 3), FieldsAre(0, 0, 0));
    EXPECT_THAT(noise_shifts(0, 80, 3), FieldsAre(0, 3, 10));
    EXPECT_THAT(noise_shifts(600, 4800, -1), FieldsAre(0, 0, 4800));
}

TEST(NoiseFilterLevels, ShortNoiseIsCappedBelowTheThresholdOnly) {
    snr_rgb curves{
        {{0, 50, 100, 200}, {}, {90, 10, 40, 20}}, {{0, 50, 150, 200}, {}, {90, 80, 20, 10}}, {{0, 50}, {}, {90, 80}}};
    cap_short_noise(curves, 100, 30);
    // The cap is the entry at 100, here 40; green's next entry is 20, so 30 serves instead.
    EXPECT_THAT(curves.r.temporal, ElementsAre(40, 10, 40, 20));
    EXPECT_THAT(curves.g.temporal, ElementsAre(30, 30, 20, 10));
    EXPECT_THAT(curves.b.temporal, ElementsAre(30, 30));
}

}  // namespace
