/*
 * Checks the turning of a weight map by a rotation setting. A new map or a new angle makes the
 * block publish, and it starts from the input map each time, so angles do not add up.
 */
#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

weight_map const kMap{4, 2, 16, {1, 2, 3, 4, 5, 6, 7, 8}};

auto is_map(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> const& weights) {
    return testing::Optional(FieldsAre(width, height, 16, weights));
}

std::optional<weight_map> turned(BlockRig& rig) { return rig.run().fresh_output<weight_map>("weight_map_out"); }

TEST(MaskRotation, TurnsTheLastMapByEachNewAngle) {
    BlockRig rig("MaskRotation");
    EXPECT_THAT(turned(rig.feed("weight_map_in", kMap)), is_map(4, 2, kMap.weights));
    // Clockwise: the rows 1 2 3 4 and 5 6 7 8 become columns, the lower row on the left, so the
    // first new row is 5 1.
    EXPECT_THAT(turned(rig.feed("Rotation", 90)), is_map(2, 4, {5, 1, 6, 2, 7, 3, 8, 4}));
    EXPECT_THAT(turned(rig.feed("Rotation", 180)), is_map(4, 2, {8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_THAT(turned(rig.feed("Rotation", 270)), is_map(2, 4, {4, 8, 3, 7, 2, 6, 1, 5}));
    EXPECT_THAT(turned(rig.feed("Rotation", 0)), is_map(4, 2, kMap.weights));
    EXPECT_THAT(take_log(), IsEmpty());

    // An angle that is no quarter turn is logged, and the map goes out unturned.
    EXPECT_THAT(turned(rig.feed("Rotation", 45)), is_map(4, 2, kMap.weights));
    EXPECT_THAT(take_log(), ElementsAre(Logged(4, "Incorrect rotation: 45\n")));
    EXPECT_FALSE(turned(rig.withdraw("weight_map_in")));
}

TEST(MaskRotation, AQuarterTurnOfAnIncompleteMapThrowsAndLeavesTheOutputAlone) {
    BlockRig rig("MaskRotation");
    rig.feed("Rotation", 90).feed("weight_map_in", weight_map{2, 1, 16, {1, 2}}).run();
    // Three weights are too few for either size. 65536 * 65536 is 2^32, which wraps to 0 in 32
    // bits, so a check on that product would miss the second map.
    for (weight_map const& incomplete : {weight_map{4, 2, 16, {1, 2, 3}}, weight_map{65536, 65536, 16, {1, 2, 3}}}) {
        EXPECT_THROW(rig.feed("weight_map_in", incomplete).run(), std::out_of_range);
        EXPECT_FALSE(rig.published("weight_map_out"));
        EXPECT_THAT(rig.output<weight_map>("weight_map_out"), FieldsAre(1, 2, 16, ElementsAre(1, 2)));
    }
    // A half turn just reverses the list of weights, so it works on the incomplete map too.
    EXPECT_THAT(turned(rig.feed("Rotation", 180)), is_map(65536, 65536, {3, 2, 1}));
}

}  // namespace
