/*
 * Feeds hand-made histograms to a "Defog" block and checks the key points of the map it publishes.
 * The first test takes a fresh rig for each case; the other two hold one rig through a series of
 * runs, where earlier settings and frame numbers decide what the next run does, so their steps
 * can't be reordered.
 */
#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using testing::FloatNear;
using testing::Pointwise;
using Bins = std::vector<std::uint32_t>;

/// 101 bins, so that bin i lies at i percent.
Bins bins_of(std::initializer_list<std::pair<int, std::uint32_t>> counts) {
    Bins bins(101);
    for (auto [bin, count] : counts) bins[bin] = count;
    return bins;
}

BlockRig& analyse(BlockRig& rig, Bins const& bins, int frame = 0) {
    return rig.feed("stat_in", histogram{rig.keep(bins)}).feed("frame_time_in", frame_time(frame)).run();
}

TEST(Defog, KeyPoints) {
    Bins const tails = bins_of({{5, 2}, {10, 30}, {20, 100}, {30, 736}, {40, 100}, {70, 30}, {90, 2}});
    // The figures equal (skewness² + 1) / kurtosis, here (2.11 + 1) / 7.33. At effect 49 this
    // picture keeps mid at black while the one with 0.59 gets a split.
    Bins const one_peak = bins_of({{20, 100}, {30, 800}, {40, 50}, {50, 50}});  // bimodality 0.42
    Bins const skewed = bins_of({{20, 100}, {30, 800}, {50, 100}});             // 0.59
    Bins const two_peaks = bins_of({{20, 250}, {30, 250}, {70, 250}, {80, 250}});
    struct {
        char const* what;
        Bins bins;
        int effect;
        // `tails` holds 1000 pixels, so 2 % is 20: bins 5 and 10 bring 2 + 30, which puts black at
        // 0.1. The rise to white is at most 10: from 0.4 it ends at 0.5, and from 0.95 it reaches
        // only 0.5. The counts of the 32-bit case add up to 2^32, which would wrap to 0.
        float black, mid, white, top;
    } const cases[] = {
        {"a cut of 0.1 %", tails, 0, 0.05f, 0.05f, 0.9f, 1},
        {"a cut of 2 %", tails, 40, 0.1f, 0.1f, 0.7f, 1},
        {"a cut of 5 %, with the split at white", tails, 100, 0.2f, 0.4f - 1 / 101.0f,
         0.4f - 1 / 101.0f + (0.8f + 1 / 101.0f) / 10, 1},
        {"one peak, weak effect", one_peak, 49, 0.2f, 0.2f, 0.5f, 1},
        {"one peak, strong effect", one_peak, 50, 0.2f, 0.3f, 0.5f, 1},
        {"skewed, weak effect", skewed, 49, 0.2f, 0.3f, 0.5f, 1},
        {"two peaks, weak effect", two_peaks, 10, 0.2f, 0.3f, 0.8f, 1},
        {"moments beyond 32 bits", bins_of({{20, 1U << 30}, {30, 1U << 30}, {80, 1U << 31}}), 50, 0.2f, 0.3f, 0.8f, 1},
        {"too steep", bins_of({{40, 9}}), 10, 0.4f, 0.4f, 0.5f, 1},
        {"too steep and no room", bins_of({{95, 9}}), 50, 0.95f, 0.95f, 1, 0.5f},
        {"all black", bins_of({{0, 9}}), 50, 0, 0, 0.1f, 1},
        {"all white", bins_of({{100, 9}}), 50, 1, 1, 1, 0},
    };
    for (auto const& [what, bins, effect, black, mid, white, top] : cases) {
        BlockRig rig("Defog");
        rig.feed("KIVEL_Defog", "on").feed("KIVEL_DefogEffect", effect);
        auto const& map = analyse(rig, bins).output<defog_map>("defog_map");
        EXPECT_THAT(map.x, Pointwise(FloatNear(1e-5f), std::vector<float>{0, black, mid, white, 1})) << what;
        EXPECT_THAT(map.y, Pointwise(FloatNear(1e-5f), std::vector<float>{0, 0, mid - black, top, top})) << what;
    }
}

TEST(Defog, WorksOnlyWhileOnAndLeavesTheIdentityBehind) {
    BlockRig rig("Defog");
    Bins const bins = bins_of({{40, 9}});
    EXPECT_FALSE(analyse(rig, bins).published("defog_map"));
    EXPECT_FALSE(rig.feed("KIVEL_Defog", "on").run().published("defog_map"));
    EXPECT_TRUE(analyse(rig.withdraw("KIVEL_Defog"), bins, 30).published("defog_map"));

    // The frame moves on by 30 before each run, so that the histogram and not a repeated frame
    // time explains the silence.
    int frame = 30;
    for (Bins const& useless : {Bins{}, Bins{9}, bins_of({})}) {
        EXPECT_FALSE(analyse(rig, useless, frame += 30).published("defog_map"));
    }

    auto const map = analyse(rig.feed("KIVEL_Defog", "off"), bins, 300).fresh_output<defog_map>("defog_map").value();
    EXPECT_THAT(map.x, ElementsAre(0, 1));
    EXPECT_THAT(map.y, ElementsAre(0, 1));
    EXPECT_FALSE(rig.feed("KIVEL_Defog", "off").run().published("defog_map"));
}

TEST(Defog, SmoothsAtItsOwnRateUntilASettingArrives) {
    BlockRig rig("Defog", {{"max_runs_per_second", 1}, {"half_time_key_point", 1}});
    auto const black_point = [&](int bin, int frame) {
        return analyse(rig, bins_of({{bin, 9}}), frame).output<defog_map>("defog_map").x[1];
    };
    rig.feed("KIVEL_Defog", "on");
    EXPECT_FLOAT_EQ(black_point(20, 0), 0.2f);
    // Frame 29 is too early for one run per second; frame 30 goes half of the way, 0.2 + 0.2 / 2.
    EXPECT_FLOAT_EQ(black_point(40, 29), 0.2f);
    EXPECT_FLOAT_EQ(black_point(40, 30), 0.3f);
    // Smoothing would give (0.3 + 0.6) / 2 = 0.45. A setting that arrives, even an unchanged "on",
    // makes the next key point count in full.
    rig.feed("KIVEL_DefogEffect", 50);
    EXPECT_FLOAT_EQ(black_point(60, 60), 0.6f);
    rig.feed("KIVEL_Defog", "on");
    EXPECT_FLOAT_EQ(black_point(10, 90), 0.1f);
}

}  // namespace
