/*
 * Red and blue are given as shares of 512, with green taking the rest, and the resulting gains are
 * compared with hand-computed ones. Weight maps are built from lists of lights in fractions of 1
 * plus a grid step, then probed by colour. The probes show how a colour is rounded to a grid point
 * and what happens beyond the edges.
 */
#include "color/awb/light_sources.h"

#include <cmath>

#include "color/awb/chroma_weight_map.h"
#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using testing::FloatEq;
using testing::FloatNear;
using testing::Optional;

TEST(AwbLights, GainsMakeAColourGreyAndTheSmallestIsOne) {
    // For {400, 200} green would be -88. Shares below 1 count as 1, so the gains 1/400, 1 and
    // 1/200 are scaled by 400.
    std::pair<Chromaticity, awb_gains> const cases[] = {
        {{128, 128}, {2, 1, 2}}, {{100, 200}, {2.12f, 1, 1.06f}}, {{256, 128}, {1, 2, 2}},
        {{0, 0}, {512, 1, 512}}, {{400, 200}, {1, 400, 2}},
    };
    for (auto const& [chroma, gains] : cases) {
        EXPECT_THAT(neutralising_gains(chroma), FieldsAre(FloatEq(gains.r), FloatEq(gains.g), FloatEq(gains.b)));
    }
}

TEST(AwbWeightMap, IsABellAroundALightAndOpenBelow) {
    // Grid points lie 16 apart, from 128 to 256.
    ChromaWeightMap const map({{0.375f}, {0.375f}, {0.0625f}, {1}, {"lamp"}, ""}, 0.03125f);
    EXPECT_EQ(map.columns(), 9U);
    EXPECT_EQ(map.rows(), 9U);
    EXPECT_EQ(map.at({199, 185}), 1);
    // This probe and the next land 16 off in red and in blue, but a shift of both the same way
    // counts double: exponent 2 instead of 0.5.
    EXPECT_THAT(map.at({201, 183}), Optional(FloatNear(std::exp(-0.5f), 1e-5f))) << "one spread warmer";
    EXPECT_THAT(map.at({208, 208}), Optional(FloatNear(std::exp(-2.0f), 1e-5f))) << "two spreads toward magenta";

    EXPECT_EQ(map.at({0, 256}), map.values()[9 * 8]);
    EXPECT_NE(map.at({263, 263}), std::nullopt);
    EXPECT_EQ(map.at({265, 192}), std::nullopt);
    EXPECT_EQ(map.at({192, 4e9f}), std::nullopt);
}

TEST(AwbWeightMap, OverlappingLightsKeepTheLargerValue) {
    // The margin of 0.0625 comes from the first light. The second lies one spread from it.
    ChromaWeightMap const map(
        {{0.25f, 0.28125f}, {0.375f, 0.34375f}, {0.0625f, 0.0625f}, {0.5f, 0.25f}, {"a", "b"}, ""}, 0.03125f);
    EXPECT_EQ(map.columns(), 6U);
    EXPECT_EQ(map.at({128, 192}), 0.5f);
    // The first light's bell still gives 0.303 here, more than the second's own peak of 0.25.
    EXPECT_THAT(map.at({144, 176}), Optional(FloatNear(0.5f * std::exp(-0.5f), 1e-5f)));
}

TEST(AwbWeightMap, LightsWithoutSpreadAreSinglePoints) {
    ChromaWeightMap const map({{0.25f, 0.5f}, {0.25f, 0.25f}, {0, 0}, {1, 0.5f}, {"a", "b"}, ""}, 0.125f);
    EXPECT_THAT(map.values(), ElementsAre(1, 0, 0.5f));
    EXPECT_EQ(map.at({256, 300}), 0.5f);
}

}  // namespace
