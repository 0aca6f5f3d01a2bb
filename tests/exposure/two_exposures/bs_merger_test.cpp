/*
 * Checks how block statistics of a long and a short exposure become one record. The long
 * statistics are stored when they arrive, and a short record then triggers the merge, cell by
 * cell. If the two do not fit together the short record is passed on as it is, and while the short
 * exposure is discarded the long one is passed on instead.
 */
#include "tests/support/block_rig.h"

namespace {

using testing::Each;
using testing::ElementsAre;

constexpr stat_grid kGrid{2, 1, 8, {0, 0, 32, 16}};

// The info values are non-zero so that a test can tell whether the merged record carries them
// over.
block_stat make_stat(BlockRig& rig, std::vector<std::uint32_t> words, stat_grid const& grid = kGrid) {
    return {rig.keep(std::move(words)), {7, 7, 7}, grid};
}

std::vector<std::uint32_t> merged_words(BlockRig const& rig) {
    auto const words = rig.output<block_stat>("bs_merged").words.span();
    return {words.begin(), words.end()};
}

// Compares addresses, not contents: true only if the block published the very object on its input
// port, without making a copy.
bool forwards(BlockRig const& rig, std::string const& input) {
    return rig.published("bs_merged") &&
           &rig.output<block_stat>("bs_merged") == rig.block().get_inport(input)->get_data();
}

TEST(BSMerger, TakesEachWholeCellFromTheExposureWithMorePixelsAndTiesFromTheLong) {
    BlockRig rig("BSMerger");
    // A cell is four words, the last being its pixel count. The grid has two cells, so the third
    // one here and the two spare words of the short record are ignored. 100 against 100 is a tie
    // and stays long; 99 against 100 goes to the short.
    rig.feed("bs_long", make_stat(rig, {1, 2, 3, 100, 4, 5, 6, 99, 0, 0, 0, 500}));
    EXPECT_FALSE(rig.run().published("bs_merged"));

    rig.feed("bs_short", make_stat(rig, {11, 12, 13, 100, 14, 15, 16, 100, 8, 8})).run();
    EXPECT_THAT(merged_words(rig), ElementsAre(1, 2, 3, 100, 14, 15, 16, 100));
    EXPECT_EQ(rig.output<block_stat>("bs_merged").grid, kGrid);
    EXPECT_THAT(rig.output<block_stat>("bs_merged").info, Each(0));
}

TEST(BSMerger, KeepsItsOwnCopyOfTheLongStatistics) {
    BlockRig rig("BSMerger");
    std::vector<std::uint32_t> words{1, 2, 3, 100};
    rig.feed("bs_long", block_stat{CountedArray<std::uint32_t>::of(words), {}, kGrid}).run();
    // Overwriting the source and withdrawing the input leaves the block nothing but its own copy
    // to merge from.
    words[0] = 999;
    rig.withdraw("bs_long").feed("bs_short", make_stat(rig, {4, 5, 6, 50})).run();
    EXPECT_THAT(merged_words(rig), ElementsAre(1, 2, 3, 100));
}

TEST(BSMerger, PassesTheShortStatisticsOnWhenTheLongOnesDoNotFit) {
    BlockRig rig("BSMerger");
    std::vector<std::uint32_t> const two_cells(8, 1);
    // The first misfit has the right number of words but a grid that differs in one value, 17 for
    // 16; the second has the right grid but words for one cell instead of two.
    for (block_stat const& misfit :
         {make_stat(rig, two_cells, {2, 1, 8, {0, 0, 32, 17}}), make_stat(rig, {1, 2, 3, 4})}) {
        rig.feed("bs_long", misfit).feed("bs_short", make_stat(rig, two_cells)).run();
        EXPECT_TRUE(forwards(rig, "bs_short"));
        EXPECT_THAT(take_log(), ElementsAre(Logged(2, "Long and short block stat sizes don't match.\n")));
    }
}

TEST(BSMerger, StatisticsWithACountButNoWordsAreNoData) {
    BlockRig rig("BSMerger");
    block_stat const broken{{8, nullptr}, {}, kGrid};
    rig.feed("bs_long", make_stat(rig, {1, 2, 3, 100, 4, 5, 6, 100})).run();
    rig.feed("bs_long", broken).feed("bs_short", make_stat(rig, {11, 12, 13, 50, 14, 15, 16, 200})).run();
    EXPECT_THAT(merged_words(rig), ElementsAre(1, 2, 3, 100, 14, 15, 16, 200));  // the long cells kept from before

    EXPECT_FALSE(rig.feed("bs_short", broken).run().published("bs_merged"));
    // Discarding the short does not let a broken long record through either.
    EXPECT_FALSE(rig.feed("discard_short", true).feed("bs_long", broken).run().published("bs_merged"));
}

TEST(BSMerger, PassesEachLongRecordOnOnceWhileTheShortIsDiscarded) {
    BlockRig rig("BSMerger");
    block_stat const stat = make_stat(rig, {1, 2, 3, 4});
    rig.feed("bs_long", stat).feed("bs_short", stat).run();

    // The long record was merged in the run before but not yet passed on itself, so switching to
    // discard sends it. After that a new short record must not send it again, while feeding the
    // long port does, even with equal contents.
    EXPECT_TRUE(forwards(rig.feed("discard_short", true).run(), "bs_long"));
    EXPECT_FALSE(rig.feed("bs_short", stat).run().published("bs_merged"));
    EXPECT_TRUE(forwards(rig.feed("bs_long", stat).run(), "bs_long"));
    EXPECT_FALSE(rig.withdraw("bs_long").run().published("bs_merged"));
}

}  // namespace
