#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/exposure/analysis/picture.h"
#include "tests/support/block_rig.h"
#include "tests/support/heap_count.h"

namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::Ge;
using testing::Le;

constexpr std::size_t kBins = 2048;
constexpr float kTop = kBins - 1;
constexpr sensor_exposure kApplied{1.f / 64, 1};  // log2 -6

/// Half as many pixels at the top as in bin 50. With a weight W of the saturated ones, the balance puts the target
/// bin j where 1000 (1 - x_50 / x_j) = 500 W: for W = 1 at x_j = 2 x_50, bin 100 or 101.
Picture const kDarkAndClipped = picture({{50, 1000}, {kBins - 1, 500}});

/// The changes that bring the target level to bin `bin`: floor(2047 * target / 2^d) = bin.
auto lands_in_bin(float target, float bin, float slack = 2e-3f) {
    return AllOf(Ge(std::log2(kTop * target / (bin + 1)) - slack), Le(std::log2(kTop * target / bin) + slack));
}

BlockRig analyzer(Vestra::Settings const& overrides = {}) {
    // Full saturation cost at any signal-to-noise ratio, unless a test says otherwise.
    Vestra::Settings config{{"break_point", 0.12},       {"saturation_cost", 1},     {"saturation_cost_ir", 0},
                            {"max_exp_change", 16},      {"iir_half_time", 1},       {"snr_at_median_range", {10, 20}},
                            {"sat_cost_floor_ratio", 1}, {"max_runs_per_second", 30}};
    config += overrides;
    return BlockRig("AESimpleAnalyzer", config);
}

BlockRig& analyse(BlockRig& rig, Picture const& frame, int index = 0, sensor_exposure applied = kApplied) {
    return rig.feed("cum_hist_in", frame.cum)
        .feed("x_cum_hist_in", frame.moment)
        .feed("sensor_exposure_in", applied)
        .feed("frame_time_in", frame_time(index))
        .run();
}

/// The wanted change of exposure in stops.
float change(BlockRig const& rig) { return rig.fresh_output<float>("exp_log2_out").value() + 6; }

TEST(AESimpleAnalyzer, BringsALoneBinToTheTargetOfTheExposureValue) {
    Picture const lone = picture({{200, 1000}});
    float const break_point = 0.12f;
    for (auto [exposure_value, target] :
         {std::pair{50, break_point}, {0, 0.05f}, {100, 0.9f}, {25, std::sqrt(0.05f * break_point)}, {-10, 0.05f}}) {
        BlockRig rig = analyzer();
        rig.feed("KIVEL_ExposureValue", exposure_value);
        EXPECT_THAT(change(analyse(rig, lone)), lands_in_bin(target, 200)) << exposure_value;
    }
}

TEST(AESimpleAnalyzer, WeighsClippedPixelsAgainstTheShadows) {
    struct Case {
        std::optional<bool> ir_cut;
        std::optional<float> ir_ratio;
        float bin;  // where the target lands
    };
    // Without a weight for the clipped pixels, every change that leaves bin 50 at or above the target costs nothing,
    // and the least of them wins.
    for (auto const& [ir_cut, ir_ratio, bin] : std::vector<Case>{
             {{}, {}, 100},
             {true, 1.f, 100},
             {false, {}, 100},
             {false, -1.f, 100},
             {false, 1.f, 50},
             {false, 2.f, 50},
         }) {
        BlockRig rig = analyzer();
        if (ir_cut) rig.feed("current_ir_cut_in", *ir_cut);
        if (ir_ratio) rig.feed("ir_ratio_in", *ir_ratio);
        EXPECT_THAT(change(analyse(rig, kDarkAndClipped)), lands_in_bin(0.12f, bin, 0.02f))
            << ir_cut.value_or(true) << ' ' << ir_ratio.value_or(NAN);
    }
}

TEST(AESimpleAnalyzer, ClippingCostsLessInANoisyPictureAndMoreAtALowExposureValue) {
    BlockRig rig = analyzer({{"sat_cost_floor_ratio", 0}});
    // The filter takes each new ratio whole until the rate limiter has seen two runs; then it halves every second.
    // At 15 dB the weight is half, and 1000 (1 - x_50 / x_j) = 250 puts x_j at 4/3 x_50.
    for (auto [second, snr, bin] : {std::tuple{0, 30.f, 100.f}, {1, 30.f, 100.f}, {2, 0.f, 66.83f}, {3, 0.f, 50.f}}) {
        rig.feed("snr_at_median_in", snr);
        EXPECT_THAT(change(analyse(rig, kDarkAndClipped, second * 30)), lands_in_bin(0.12f, bin, 0.02f)) << second;
    }

    // Ten times the weight at exposure value 0: W = 0.5 once more.
    BlockRig dark = analyzer({{"saturation_cost", 0.05}});
    dark.feed("KIVEL_ExposureValue", 0);
    EXPECT_THAT(change(analyse(dark, kDarkAndClipped)), lands_in_bin(0.05f, 66.83f, 0.02f));
}

TEST(AESimpleAnalyzer, AnEmptyPictureAsksForTheLargestDecrease) {
    Picture const black = picture({});
    for (auto [max_change, expected] : {std::pair{16.0, -4.f}, {4.0, -2.f}, {1.0, 0.f}}) {
        BlockRig rig = analyzer({{"max_exp_change", max_change}});
        EXPECT_FLOAT_EQ(change(analyse(rig, black)), expected) << max_change;
    }
}

TEST(AESimpleAnalyzer, RunsOnNewFramesWithAPictureAtTheLimitedRate) {
    BlockRig rig = analyzer({{"max_runs_per_second", 10}});
    Picture const lone = picture({{200, 1000}});
    std::vector<bool> runs;
    runs.reserve(7);
    for (int frame = 0; frame < 7; ++frame) runs.push_back(analyse(rig, lone, frame).published("exp_log2_out"));
    EXPECT_THAT(runs, ElementsAre(true, false, false, true, false, false, true));

    // A frame time alone, or a picture alone, publishes nothing.
    EXPECT_FALSE(rig.feed("frame_time_in", frame_time(9)).run().published("exp_log2_out"));
    EXPECT_FALSE(rig.feed("cum_hist_in", lone.cum).run().published("exp_log2_out"));
    EXPECT_TRUE(
        rig.feed("frame_time_in", frame_time(12)).feed("cum_hist_in", lone.cum).run().published("exp_log2_out"));
}

TEST(AESimpleAnalyzer, PublishesNothingForAPictureItCannotWeigh) {
    Picture const good = picture({{200, 1000}});
    Picture unequal = good;
    unequal.moment.pop_back();
    Picture not_finite = good;
    not_finite.cum[7] = NAN;
    for (auto const& [bad, applied] : std::vector<std::pair<Picture, sensor_exposure>>{
             {picture({{0, 5}}, 1), kApplied},
             {picture({}, 0), kApplied},
             {unequal, kApplied},
             {not_finite, kApplied},
             {good, {0, 1}},
             {good, {NAN, 1}},
             {good, {INFINITY, 1}},
         }) {
        BlockRig rig = analyzer();
        EXPECT_FALSE(analyse(rig, bad, 0, applied).published("exp_log2_out")) << bad.cum.size();
        // The refused picture used no run of the rate limiter.
        EXPECT_TRUE(analyse(rig, good, 1).published("exp_log2_out"));
    }

    BlockRig rig = analyzer();
    analyse(rig, good).withdraw("x_cum_hist_in").feed("frame_time_in", frame_time(1)).run();
    EXPECT_FALSE(rig.published("exp_log2_out"));
}

TEST(AESimpleAnalyzer, ARatioThatIsNotFiniteLeavesTheFilterAsItWas) {
    BlockRig rig = analyzer({{"sat_cost_floor_ratio", 0}});
    rig.feed("snr_at_median_in", 30.f);
    analyse(rig, kDarkAndClipped, 0);
    int frame = 0;
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        rig.feed("snr_at_median_in", bad);
        EXPECT_THAT(change(analyse(rig, kDarkAndClipped, frame += 30)), lands_in_bin(0.12f, 100, 0.02f)) << bad;
    }
}

TEST(AESimpleAnalyzer, ARejectedRangeLeavesTheTuningInForce) {
    EXPECT_THAT(
        [] {
            analyzer({{"snr_at_median_range", {10}}});
        },
        ::Throws<std::runtime_error>("snr_at_median_range have size 1, should be size 2"));

    BlockRig rig = analyzer();
    EXPECT_THAT(
        [&] {
            rig.reconfigure({{"snr_at_median_range", {1, 2, 3}}, {"break_point", 0.5}});
        },
        ::Throws<std::runtime_error>("snr_at_median_range have size 3, should be size 2"));
    Picture const lone = picture({{200, 1000}});
    EXPECT_THAT(change(analyse(rig, lone)), lands_in_bin(0.12f, 200));

    rig.reconfigure({{"break_point", 0.24}});
    EXPECT_THAT(change(analyse(rig, lone, 1)), lands_in_bin(0.24f, 200));
}

TEST(AESimpleAnalyzer, TakesNoMemoryOnceWarm) {
    BlockRig rig = analyzer();
    Picture const lone = picture({{200, 1000}});
    analyse(rig, lone, 0);
    std::vector<Vestra::Block*> const blocks = rig.block().get_blocks();

    rig.feed("cum_hist_in", lone.cum).feed("x_cum_hist_in", lone.moment).feed("frame_time_in", frame_time(1));
    rig.feed("snr_at_median_in", 25.f).feed("sensor_exposure_in", kApplied);
    std::uint64_t const before = heap_allocations();
    Vestra::FrameworkAccess::run_if_triggered(*blocks.front());
    EXPECT_EQ(heap_allocations(), before);
    EXPECT_THAT(change(rig), lands_in_bin(0.12f, 200));
}

}  // namespace
