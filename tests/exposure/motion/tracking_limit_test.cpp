/*
 * Checks two blocks that deal with the velocities of tracked objects. One turns the largest
 * velocity into an exposure limit; the other drops objects that are too fast and splits their
 * boxes into valid and invalid ones, pairing velocity and box by index.
 */
#include <cmath>

#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;

std::vector<object_box> const kBoxes{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};

std::vector<object_box> boxes_on(BlockRig const& rig, std::string const& port) {
    auto const boxes = rig.output<bounding_box>(port).span();
    return {boxes.begin(), boxes.end()};
}

TEST(TrackingLimit, IsTheAllowedBlurOverTheLargestVelocity) {
    BlockRig rig("TrakelExposureCompensation", {{"motion_blur_limit", 0.1}});
    // The largest velocity decides: 0.1 / 5 = 0.02. An empty list counts as standing still, like a
    // list of zeros, and lifts the limit to infinity instead of leaving an old one in force.
    for (auto const& [velocities, largest, limit] :
         {std::tuple{floatvec_type{2, 5, 3}, 5.f, 0.02f}, {{}, 0.f, INFINITY}, {{0, 0}, 0.f, INFINITY}}) {
        EXPECT_FLOAT_EQ(rig.feed("trakel_velocity_in", velocities).run().output<float>("max_exp_out"), limit);
        EXPECT_EQ(debug_value<float>("max_velocity"), largest);
    }
    EXPECT_FALSE(rig.withdraw("trakel_velocity_in").run().published("max_exp_out"));
}

TEST(TrackingLimit, ObjectsAtTheSpeedLimitOrAboveAreSortedOut) {
    BlockRig rig("TrakelPostProcess", {{"speed_limit", 5}});
    // The second run repeats the input to show that the output lists are built afresh and do not
    // grow from run to run.
    for (int run = 0; run < 2; ++run) {
        rig.feed("velocity_in", floatvec_type{5, 1, 7}).feed("bounding_box_in", rig.keep(kBoxes)).run();
        EXPECT_THAT(rig.output<floatvec_type>("limited_velocity_out"), ElementsAre(1));
        EXPECT_THAT(boxes_on(rig, "bounding_box_valid_out"), ElementsAre(kBoxes[1]));
        EXPECT_THAT(boxes_on(rig, "bounding_box_invalid_out"), ElementsAre(kBoxes[0], kBoxes[2]));
        // The maximum is taken before the sorting, so it still includes the 7 that was dropped.
        EXPECT_EQ(debug_value<float>("max_velocity_unfiltered"), 7);
    }
}

TEST(TrackingLimit, EachVelocityNeedsABoxOfTheSameFrame) {
    BlockRig rig("TrakelPostProcess");
    EXPECT_FALSE(rig.feed("bounding_box_in", rig.keep(kBoxes)).run().published("limited_velocity_out"));
    EXPECT_FALSE(rig.feed("velocity_in", floatvec_type{1}).run().published("limited_velocity_out"));
    // Four velocities for three boxes cannot be paired, so nothing is published. Two empty lists
    // do match, and give an empty result rather than none.
    rig.feed("velocity_in", floatvec_type{1, 1, 1, 1}).feed("bounding_box_in", rig.keep(kBoxes));
    EXPECT_FALSE(rig.run().published("limited_velocity_out"));
    rig.feed("velocity_in", floatvec_type{}).feed("bounding_box_in", bounding_box{});
    EXPECT_TRUE(rig.run().published("limited_velocity_out"));
}

}  // namespace
