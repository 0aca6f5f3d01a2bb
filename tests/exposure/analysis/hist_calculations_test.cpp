/*
 * Checks the block that turns a histogram into two cumulative vectors and a median. Bins go in
 * through one helper that feeds and runs a rig, and the expected values are worked out by hand
 * from bin centres (i + 0.5) / n. Reusing a rig shows what is left of an earlier run. One test
 * passes the median on to the signal-to-noise block, and the last counts heap allocations of a
 * second run.
 */
#include <cmath>
#include <optional>
#include <vector>

#include "tests/support/block_rig.h"
#include "tests/support/heap_count.h"

namespace {

using testing::ElementsAreArray;
using testing::FloatEq;
using testing::IsEmpty;
using testing::Pointwise;

// A histogram carries a count and a pointer, not the bins themselves, so the vector is handed to
// the rig rather than left to die with this call.
BlockRig& feed(BlockRig& rig, std::vector<std::uint32_t> bins) {
    return rig.feed("hist_in", histogram{rig.keep(std::move(bins))}).run();
}

// The output is optional: if the run published no median, `value()` throws and the test fails
// instead of comparing an old number.
float median(BlockRig const& rig) { return rig.fresh_output<float>("hist_median_out").value(); }

TEST(HistCalculations, CumulatesCountsAndMomentsOverTheBinCentres) {
    BlockRig rig("HistCalculations");
    feed(rig, {10, 0, 0, 30});
    // Centres 1/8, 3/8, 5/8, 7/8.
    EXPECT_THAT(rig.output<floatvec_type>("cum_hist_out"), ElementsAreArray({10.f, 10.f, 10.f, 40.f}));
    EXPECT_THAT(rig.output<floatvec_type>("x_cum_hist_out"), Pointwise(FloatEq(), {1.25f, 1.25f, 1.25f, 27.5f}));

    // Fewer bins on the same rig: the sums start again from zero and the centres become 1/6, 3/6
    // and 5/6, so the last moment is (1 + 6 + 15) / 6 = 11/3.
    feed(rig, {1, 2, 3});
    EXPECT_THAT(rig.output<floatvec_type>("cum_hist_out"), ElementsAreArray({1.f, 3.f, 6.f}));
    EXPECT_THAT(rig.output<floatvec_type>("x_cum_hist_out"), Pointwise(FloatEq(), {1 / 6.f, 7 / 6.f, 11 / 3.f}));
}

TEST(HistCalculations, MedianInterpolatesFromTheStartOfTheEmptyRunBelowTheHalf) {
    struct Case {
        std::vector<std::uint32_t> bins;
        float median;
    };
    for (auto const& [bins, expected] : std::vector<Case>{
             {{10, 0, 0, 30}, 0.375f},        // 20 of 10..40 over the centres 1/8..7/8
             {{20, 0, 0, 20, 20}, 0.4f},      // 30 of 20..40 over 1/10..7/10
             {{30, 10}, 0.25f},               // the lowest bin holds more than half
             {{10, 10}, 0.25f},               // a half that equals a cumulative count is passed over
             {{0, 0, 0, 5}, 0.5f},            // a lone bin k: (k + 1) / 2n, not its centre
             {{0, 0, 0}, 1 / 6.f},            // no pixels: the lowest centre
             {{0, 0, 4, 4, 0, 0}, 5 / 12.f},  // 4 of 4..8 over 5/12..7/12
         }) {
        BlockRig rig("HistCalculations");
        EXPECT_FLOAT_EQ(median(feed(rig, bins)), expected) << testing::PrintToString(bins);
    }
}

TEST(HistCalculations, NoBinsGiveEmptyVectorsAndAnInfiniteMedian) {
    BlockRig rig("HistCalculations");
    // Fills the vectors first, so that the empty ones below come from clearing and not from a
    // block that never ran.
    feed(rig, {1, 2, 3});
    feed(rig, {});
    EXPECT_THAT(rig.output<floatvec_type>("cum_hist_out"), IsEmpty());
    EXPECT_THAT(rig.output<floatvec_type>("x_cum_hist_out"), IsEmpty());
    EXPECT_EQ(median(rig), INFINITY);
}

TEST(HistCalculations, ShrinksWithTheBinCountAndIgnoresATriggerWithoutData) {
    BlockRig rig("HistCalculations");
    feed(rig, {1, 1, 1, 1});
    feed(rig, {2, 2});
    EXPECT_THAT(rig.output<floatvec_type>("cum_hist_out"), ElementsAreArray({2.f, 4.f}));

    // A count without bins is a broken histogram, not an empty one.
    for (std::optional<histogram> const& nothing :
         {std::optional<histogram>(), std::optional(histogram{{4, nullptr}})}) {
        if (nothing) {
            rig.feed("hist_in", *nothing).run();
        } else {
            rig.withdraw("hist_in").run();
        }
        EXPECT_FALSE(rig.published("cum_hist_out"));
        EXPECT_FALSE(rig.published("hist_median_out"));
        // The output still holds the vectors of {2, 2}: a run without usable data leaves them
        // alone.
        EXPECT_THAT(rig.output<floatvec_type>("cum_hist_out"), ElementsAreArray({2.f, 4.f}));
    }
}

TEST(HistCalculations, ACountWithoutBinsGivesTheSignalToNoiseRatioNothingToWorkOn) {
    BlockRig hist("HistCalculations");
    BlockRig snr("SNRAtMedian", {{"nbr_exposures", 1}});
    // Plays the wiring between the two blocks: a published median is passed on, a missing one is
    // withdrawn. Otherwise the 0.25 of the first call would still be there for the second.
    auto const ratio_for = [&](histogram const& input) {
        hist.feed("hist_in", input).run();
        if (auto const median = hist.fresh_output<float>("hist_median_out")) {
            snr.feed("hist_median0_in", *median);
        } else {
            snr.withdraw("hist_median0_in");
        }
        snr.feed("noise_properties0_in", sensor_raw_properties{.conversion_factor = 1, .white_level = 1000}).run();
        return snr.fresh_output<float>("snr_at_median_out");
    };

    // Median 0.25 of a white level of 1000, shot noise only: 10 log10(250) dB.
    EXPECT_NEAR(ratio_for(histogram{hist.keep<std::uint32_t>({10, 10})}).value(), 23.9794f, 1e-4f);
    EXPECT_EQ(ratio_for(histogram{{4, nullptr}}), std::nullopt);
}

TEST(HistCalculations, TakesNoMemoryOnceWarm) {
    BlockRig rig("HistCalculations");
    std::vector<std::uint32_t> bins(2048, 7);
    histogram const hist{CountedArray<std::uint32_t>::of(bins)};
    rig.feed("hist_in", hist).run();
    // Fetched before counting, since the returned vector allocates too.
    std::vector<Vestra::Block*> const blocks = rig.block().get_blocks();

    rig.feed("hist_in", hist);
    std::uint64_t const before = heap_allocations();
    // Runs the block directly, between two readings of the counter, to keep the rig's own work out
    // of the count.
    Vestra::FrameworkAccess::run_if_triggered(*blocks.front());
    EXPECT_EQ(heap_allocations(), before);
    EXPECT_FLOAT_EQ(median(rig), 1023.5f / 2048);  // the half ends bin 1023 exactly
}

}  // namespace
