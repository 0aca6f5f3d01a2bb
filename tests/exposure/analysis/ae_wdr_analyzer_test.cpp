#include <cmath>
#include <map>
#include <vector>

#include "tests/exposure/analysis/picture.h"
#include "tests/support/block_rig.h"

namespace {

constexpr std::size_t kBins = 2048;

/// Only the time-dependent artifact cost: 6 per pixel taken from the short exposure and second of long exposure.
BlockRig analyzer() {
    return BlockRig("AEWdrAnalyzer",
                    {{"noise_dip_cost", 0}, {"artifact_cost", 0}, {"time_dependent_artifact_cost", 0.1}});
}

std::optional<float> factor(BlockRig& rig, Picture const& frame) {
    auto const log2 =
        rig.feed("cum_hist_in", frame.cum).feed("x_cum_hist_in", frame.moment).run().fresh_output<float>("ef_log2_out");
    return log2 ? std::optional(std::exp2(*log2)) : std::nullopt;
}

TEST(AEWdrAnalyzer, SearchesTheFactorThatBalancesShadowsAgainstArtifacts) {
    // Dark pixels cost their headroom 1 - e x, which falls with the factor e. Above a factor of 1 the top bin comes
    // from the short exposure, at 6 * e * short time per pixel.
    Picture const dark_and_bright = picture({{0, 1e6}, {kBins - 1, 1e6}});
    struct Case {
        Picture frame;
        float short_time;
        float factor;
    };
    for (auto const& [frame, short_time, expected] : std::vector<Case>{
             // Always the highest in the window: [55, 144], [121.75, 144], [138.4375, 144], [142.609375, 144].
             {dark_and_bright, 0, 143.3046875f},
             // Always the lowest: [1, 3], [1, 1.5], [1, 1.125], [1, 1.03125].
             {dark_and_bright, 0.1f, 1.015625f},
             {picture({}), 0.1f, 1.015625f},
         }) {
        BlockRig rig = analyzer();
        rig.feed("sensor_short_exposure_in", sensor_exposure{short_time, 3}).run();
        EXPECT_FALSE(rig.published("ef_log2_out"));
        EXPECT_EQ(factor(rig, frame), expected) << short_time;
    }
}

TEST(AEWdrAnalyzer, AShortTimeThatIsNotADurationIsIgnored) {
    Picture const dark_and_bright = picture({{0, 1e6}, {kBins - 1, 1e6}});
    BlockRig rig = analyzer();
    rig.feed("sensor_short_exposure_in", sensor_exposure{0.1f, 1}).run();
    for (float bad : {NAN, INFINITY, -0.1f}) {
        rig.feed("sensor_short_exposure_in", sensor_exposure{bad, 1});
        EXPECT_EQ(factor(rig, dark_and_bright), 1.015625f) << bad;
    }
}

TEST(AEWdrAnalyzer, NeedsBothNewCumulativeVectorsOfOneLength) {
    Picture const frame = picture({{10, 100}});
    BlockRig rig = analyzer();
    EXPECT_TRUE(factor(rig, frame));

    EXPECT_FALSE(rig.feed("cum_hist_in", frame.cum).run().published("ef_log2_out"));
    EXPECT_FALSE(rig.feed("x_cum_hist_in", frame.moment).run().published("ef_log2_out"));
    EXPECT_FALSE(rig.feed("cum_hist_in", frame.cum).withdraw("x_cum_hist_in").run().published("ef_log2_out"));

    Picture shorter_moment = frame;
    shorter_moment.moment.resize(100);
    EXPECT_EQ(factor(rig, shorter_moment), std::nullopt);

    EXPECT_THAT([&] { factor(rig, {}); }, ::Throws<std::runtime_error>("No histogram stored"));
}

}  // namespace
