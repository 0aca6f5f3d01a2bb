/*
 * Checks the drawing of a fisheye circle into a map of a new, scaled size. The input map supplies
 * its dimensions and block size; its weights are all 0 here, so the cells set in the output come
 * from the circle alone.
 */
#include <climits>

#include "tests/exposure/windows/map_picture.h"
#include "tests/support/block_rig.h"

namespace {

using testing::_;
using testing::ElementsAre;
using testing::FieldsAre;

TEST(Pxu1FisheyeWmapRedraw, DrawsTheScaledCircleOnWholeCells) {
    // At twice the size the radius is 2 cells, and the centre moves from (2.5, 2) to (3, 1).
    BlockRig rig("Pxu1FisheyeWmapRedraw",
                 {{"scaled_width", 96}, {"scaled_height", 87}, {"radius", 16}, {"center_dx", 4}, {"center_dy", -8}});
    // The scale is 96 / (3 * 16) = 2, and the output has 96 / 16 = 6 columns and 87 / 16 = 5 rows,
    // rounded down. A cell exactly 2 away from the centre still counts, hence the single one in
    // the fourth row.
    rig.feed("weight_map_in", weight_map{3, 2, 16, {0, 0, 0, 0, 0, 0}}).run();

    auto const& map = rig.output<weight_map>("weight_map_out");
    EXPECT_THAT(map, FieldsAre(6, 5, 16, _));
    EXPECT_THAT(picture_of(map), ElementsAre("..###.", ".#####", "..###.", "...#..", "......"));
    EXPECT_THAT(take_log(), ElementsAre(Logged(4,
                                               "Info pxu1 weight map (fisheye only):\n"
                                               "  Sizes: scaled_width = 96, wmap_in->width = 3, scaled_height = 87, "
                                               "wmap_in->height = 2, blksz = 16\n"
                                               "  Scale factor: 2")));
}

TEST(Pxu1FisheyeWmapRedraw, AbsurdSizesPublishNothing) {
    // A block size of 0 cannot be divided by, and INT_MAX / 16 would ask for 134217727 rows.
    for (auto [width, height, block_size] : {std::array{96, 96, 0}, {96, 96, -16}, {-1, 96, 16}, {96, INT_MAX, 16}}) {
        BlockRig rig("Pxu1FisheyeWmapRedraw", {{"scaled_width", width}, {"scaled_height", height}});
        EXPECT_FALSE(rig.feed("weight_map_in", weight_map{3, 2, block_size}).run().published("weight_map_out"));
    }
}

}  // namespace
