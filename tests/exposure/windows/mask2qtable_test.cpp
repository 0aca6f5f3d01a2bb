/*
 * Checks how weight maps are written into buffers that are lent to the block and sent back filled.
 * A run sends a buffer back when a map is waiting and a usable buffer is at hand; the map is then
 * used up. With the cache on, buffers lent earlier queue up and the oldest goes first.
 */
#include "tests/support/block_rig.h"

namespace {

using testing::Each;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;

weight_map const kMap{3, 1, 16, {1, 0, 1}};

std::vector<std::uint8_t> bytes_of(table const& buffer) { return {buffer.data, buffer.data + buffer.size}; }

/// Lends the block a buffer, and returns the one that it sends back, if any.
std::uint8_t const* lend(BlockRig& rig, table const& buffer) {
    return rig.feed("table_in", buffer).run().published("table_out") ? rig.output<table>("table_out").data : nullptr;
}

TEST(Mask2QTable, EachNewMapFillsTheOldestCachedBuffer) {
    BlockRig rig("Mask2QTable", {{"cache_qtables", true}});
    table const first = rig.new_table(5, 9);
    table const second = rig.new_table(3, 9);
    EXPECT_FALSE(lend(rig, first));

    EXPECT_FALSE(rig.feed("weight_map", kMap).run().published("table_out"));
    ASSERT_TRUE(lend(rig, second));
    // The buffer keeps its own size of 5: the map's three weights fill the front and the last two
    // bytes stay as they were.
    EXPECT_THAT(rig.output<table>("table_out"), FieldsAre(5, first.data));
    EXPECT_THAT(bytes_of(first), ElementsAre(1, 0, 1, 9, 9));

    // The map has been used, so these buffers just join the queue behind the second one, which the
    // next map then gets.
    EXPECT_FALSE(lend(rig, rig.new_table(3)));
    EXPECT_FALSE(lend(rig.withdraw("weight_map"), rig.new_table(3)));
    EXPECT_EQ(lend(rig.feed("weight_map", kMap), rig.new_table(3)), second.data);
}

TEST(Mask2QTable, WithoutTheCacheOnlyTheBufferOfThisRunIsUsed) {
    BlockRig rig("Mask2QTable", {{"cache_qtables", false}});
    table const second = rig.new_table(3);
    EXPECT_FALSE(lend(rig, rig.new_table(3)));
    EXPECT_EQ(lend(rig.feed("weight_map", kMap), second), second.data);
}

TEST(Mask2QTable, AMapWaitsForABufferThatCanHoldIt) {
    BlockRig rig("Mask2QTable", {{"cache_qtables", true}});
    table const too_small = rig.new_table(2, 9);
    table const usable = rig.new_table(3);
    EXPECT_FALSE(lend(rig.feed("weight_map", kMap), too_small));
    EXPECT_THAT(bytes_of(too_small), Each(9));
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, HasSubstr("Unusable table buffer"))));

    // A size that would do is not enough without memory behind it. The map fed with the small
    // buffer is still waiting, and the next usable buffer takes it.
    EXPECT_FALSE(rig.feed("table_in", table{3, nullptr}).run().published("table_out"));
    EXPECT_EQ(lend(rig, usable), usable.data);
}

}  // namespace
