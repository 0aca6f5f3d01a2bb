/*
 * Checks the numeric helpers of `AlgoHelpers` and the `TimestampTimer` at their edges, such as
 * repeated abscissae, values that are not numbers, reversed limits and extreme time stamps. The
 * checks on a timer depend on their order, because each accepted tick becomes the start of the
 * next interval.
 */
#include "vestra/algo_helpers.h"

#include <cmath>
#include <limits>

#include "tests/support/environment.h"

namespace {

using namespace AlgoHelpers;
using testing::ElementsAre;
using testing::FloatEq;
using testing::IsEmpty;

TEST(Interp, BothFormsHoldTheEndsAndTakeTheLastOfRepeatedAbscissae) {
    std::vector<float> const xs{0, 0, 2, 2, 4, 4};
    std::vector<float> const ys{1, 10, 20, 30, 50, 7};
    // Out of order, so that the list form has to walk both ways.
    std::vector<float> const queries{3, 1, 2, 0, -1, 4, 9, NAN, 1.5f, 2, 3.5f, -INFINITY, INFINITY};
    // At a repeated abscissa the last value counts, so 0 gives 10, but below it the first value
    // holds, so -1 gives 1. A query that is not a number is treated like one below the range.
    std::vector<float> const expected{40, 15, 30, 10, 1, 7, 7, 1, 17.5f, 30, 45, 1, 7};

    EXPECT_EQ(interp(queries, xs, ys), expected);
    for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(interp(queries[i], xs, ys), expected[i]) << queries[i];
}

TEST(Interp, UsesTheCommonLengthAndSurvivesDisorder) {
    EXPECT_EQ(interp(5, {0, 2, 10}, {0, 4}), 4);
    EXPECT_EQ(interp(5, {}, {1, 2}), 0);
    EXPECT_EQ(interp(-5, {3}, {8}), 8);
    EXPECT_THAT(interp({1, 2}, {1, 2}, {}), ElementsAre(0, 0));
    // With disordered abscissae just the number of results is checked, one for each query.
    EXPECT_EQ(interp({4, 0.5f, 2, 4.5f}, {0, 9, NAN, -3, 5}, {1, 1, 1, 1, 1}).size(), 4U);
}

TEST(Interp, ExtrapolatesAlongTheOutermostSegmentsThatHaveAWidth) {
    std::vector<float> out;
    // The steps without width at both ends are skipped. Beyond 4 the slope is (10 - 2) / (4 - 2) =
    // 4, so 6 gives 10 + 2 x 4 = 18.
    interp({-1, 1, 6}, {0, 0, 2, 4, 4}, {0, 0, 2, 10, 10}, out, true);
    EXPECT_THAT(out, ElementsAre(-1, 1, 18));
    interp({-1, 6}, {3, 3}, {1, 2}, out, true);
    EXPECT_THAT(out, ElementsAre(1, 2));
}

TEST(AlgoHelpers, LimitsAndRanges) {
    // With the limits the wrong way round, the lower one wins.
    EXPECT_EQ(clip(5, 3, 1), 3);
    EXPECT_EQ(clipf(5, 3, 1), 3);
    EXPECT_THAT(clip_vec({NAN, -INFINITY, 1.5f, INFINITY}, 1, 2), ElementsAre(1, 1, 1.5f, 2));
    EXPECT_THAT(round_vec({-2.5f, 0.4f, 2.5f}), ElementsAre(-3, 0, 3));

    // The end of the range has to be met exactly, without a rounding error from adding the
    // difference to the start.
    EXPECT_EQ(remap(1, 0, 1, 1.0f / 30, 1e-4f), 1e-4f);
    EXPECT_EQ(remap(3, 0, 2, 10, 0), -5);
    EXPECT_EQ(remap(3, 1, 1, 7, 9), 7);
}

TEST(AlgoHelpers, SpacingAndStatistics) {
    EXPECT_THAT(linspace(5, 0, 4, false), ElementsAre(5, 3.75f, 2.5f, 1.25f));
    EXPECT_EQ(linspace(1e10f, 1e-10f, 7, true).back(), 1e-10f);
    EXPECT_THAT(linspace(2, 9, 1, true), ElementsAre(2));
    EXPECT_THAT(linspace(2, 9, 0, true), IsEmpty());
    EXPECT_THAT(logspace(-1, 2, 4), ElementsAre(FloatEq(0.1f), 1, 10, 100));

    EXPECT_EQ(standdev({2, 4, 4, 4, 5, 5, 7, 9}), 2);
    // The squares of such numbers are too coarse in float to show a difference of 2.
    EXPECT_EQ(standdev({1e7f, 1e7f + 2}), 1);
    EXPECT_EQ(standdev({3}), 0);
    EXPECT_EQ(get_index_of_smallest({3, 1, 2, 1}), 1U);
}

TEST(TimestampTimer, LimitsTheRateAndWeighsByTheTimeBetweenRuns) {
    TimestampTimer timer(30);
    EXPECT_TRUE(timer.tick(10, 0));
    // The first tick has nothing before it: it reports an hour and gets full weight, however long
    // the half-time.
    EXPECT_EQ(timer.get_delta_time(), 3'600'000'000);
    EXPECT_EQ(timer.get_alpha(1e9f), 1);

    // A refused tick does not restart the interval, so one microsecond later the next is accepted.
    EXPECT_FALSE(timer.tick(10, 33'332));
    EXPECT_TRUE(timer.tick(10, 33'333));
    EXPECT_TRUE(timer.tick(11, 33'333));
    EXPECT_EQ(timer.get_delta_time(), 1'000'000);
    // The weight is 1 - 2^(-time / half-time): one half-time gives 0.5 and two give 0.75.
    EXPECT_FLOAT_EQ(timer.get_alpha(1.0f), 0.5f);
    EXPECT_FLOAT_EQ(timer.get_alpha(std::chrono::milliseconds(500)), 0.75f);
    for (float half_time : {0.0f, -1.0f, NAN}) EXPECT_EQ(timer.get_alpha(half_time), 1);

    // A step back in time is accepted, but counts as no time and gets no weight.
    EXPECT_TRUE(timer.tick(5, 0));
    EXPECT_EQ(timer.get_delta_time(), 0);
    EXPECT_EQ(timer.get_alpha(1.0f), 0);
}

TEST(TimestampTimer, TakesExtremeRatesAndTimestamps) {
    TimestampTimer unlimited(INFINITY);
    TimestampTimer once(0);
    using Limits = std::numeric_limits<std::int64_t>;
    // These seconds do not fit in 64 bits once turned into microseconds. A rate of 0 still lets
    // the first tick through.
    EXPECT_TRUE(once.tick(Limits::min(), -1));
    EXPECT_FALSE(once.tick(Limits::max(), 1));
    for (std::int64_t seconds : {Limits::min(), Limits::max(), Limits::max()}) EXPECT_TRUE(unlimited.tick(seconds, 0));
}

}  // namespace
