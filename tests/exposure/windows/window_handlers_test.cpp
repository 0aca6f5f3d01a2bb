/*
 * Checks the blocks that turn a metering window into a weight map, for exposure and for white
 * balance. The statistics supply the grid, which is fixed once a usable one has arrived; the
 * settings choose a named window or a custom rectangle. With a lens radius set, a circle is cut
 * out of the window and also published as a map of its own. A radius of 0 turns the circle off,
 * which most tests use to look at the window alone.
 */
#include <climits>

#include "tests/exposure/windows/map_picture.h"
#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;
using testing::SizeIs;

constexpr char kExposure[] = "ExposureWindowHandler";
constexpr char kWhiteBalance[] = "WhiteBalanceWindowHandler";

/// Statistics that give maps of `width` x `height` cells of 16 pixels.
block_stat stat_for_map(std::uint32_t width, std::uint32_t height) { return {.grid = {width, height - 1, 8}}; }

Vestra::Settings lens(int radius, int dx = 0, int dy = 0) {
    return {{"radius", radius}, {"center_dx", dx}, {"center_dy", dy}};
}

// Gives an empty picture when the run published nothing, so a comparison with a real map fails
// instead of reading an old output.
MapPicture map_of_run(BlockRig& rig, std::string const& port = "weight_map") {
    return rig.run().published(port) ? picture_of(rig.output<weight_map>(port)) : MapPicture{};
}

BlockRig& feed_custom(BlockRig& rig, char const* type, std::array<int, 4> const& edges) {
    return rig.feed("CustomWindowWindowType", type)
        .feed("CustomWindowLeft", edges[0])
        .feed("CustomWindowRight", edges[1])
        .feed("CustomWindowTop", edges[2])
        .feed("CustomWindowBottom", edges[3]);
}

MapPicture const kWholeFrame{"####", "####", "####"};
MapPicture const kUpperRight{"..##", "....", "...."};
// Left, right, top, bottom in ten-thousandths of the frame. On 4 columns 5000 falls in column 2
// and 9999 in column 3; on 3 rows 3000 is 0.9, still row 0.
constexpr std::array kUpperRightEdges{5000, 9999, 0, 3000};

TEST(WindowHandlers, NamedWindowsCoverTheirCells) {
    struct Case {
        char const* name;
        int first_column, last_column, first_row, last_row;
    };
    BlockRig rig(kExposure, lens(0));
    rig.feed("stat_in", stat_for_map(32, 18));
    // Edges are rounded down and the last cell is included: a quarter and three quarters of 32
    // columns are 8 and 24, and a third of 18 rows is 6.
    for (Case const& c : {Case{"auto", 0, 31, 0, 17}, Case{"center", 8, 24, 4, 13}, Case{"upper", 0, 31, 0, 6},
                          Case{"lower", 0, 31, 12, 17}, Case{"left", 0, 10, 0, 17}, Case{"right", 21, 31, 0, 17},
                          Case{"spot", 14, 18, 7, 9}}) {
        MapPicture expected(18, std::string(32, '.'));
        for (int row = c.first_row; row <= c.last_row; ++row) {
            for (int column = c.first_column; column <= c.last_column; ++column) expected[row][column] = '#';
        }
        EXPECT_EQ(map_of_run(rig.feed("ExposureWindow", c.name)), expected) << c.name;
    }
    EXPECT_FALSE(rig.published("pxu1_weight_map"));
}

TEST(WindowHandlers, TheTypeTextSaysWhatACustomRectangleMeans) {
    struct Case {
        char const* block;
        char const* type;
        std::array<int, 4> edges;
        MapPicture expected;
    };
    MapPicture const cut_out{"##..", "####", "####"};
    // Each block has one word for metering the rectangle and one for ignoring it; another text
    // cuts the rectangle out. Edges in reverse order give the whole frame, and values beyond the
    // range act like the nearest edge.
    for (Case const& c : std::vector<Case>{
             {kExposure, "include", kUpperRightEdges, kUpperRight},
             {kExposure, "disabled", kUpperRightEdges, kWholeFrame},
             {kExposure, "custom", kUpperRightEdges, cut_out},
             {kWhiteBalance, "custom", kUpperRightEdges, kUpperRight},
             {kWhiteBalance, "auto", kUpperRightEdges, kWholeFrame},
             {kWhiteBalance, "include", kUpperRightEdges, cut_out},
             {kExposure, "include", {9000, 1000, 0, 9999}, kWholeFrame},
             {kExposure, "include", {0, 9999, 9000, 1000}, kWholeFrame},
             {kExposure, "include", {5000, INT_MAX, INT_MIN, 3000}, kUpperRight},
         }) {
        BlockRig rig(c.block, lens(0));
        rig.feed("stat_in", stat_for_map(4, 3)).feed("ExposureWindow", "custom");
        EXPECT_EQ(map_of_run(feed_custom(rig, c.type, c.edges)), c.expected) << c.block << ' ' << c.type;
    }
}

TEST(WindowHandlers, CustomValuesSentUnderAnotherWindowCountOnceCustomIsChosen) {
    BlockRig rig(kExposure, lens(0));
    rig.feed("stat_in", stat_for_map(4, 3)).feed("ExposureWindow", "auto");
    // The values do not show under auto but are remembered, so choosing custom later needs no new
    // ones, and withdrawing some of them changes nothing.
    EXPECT_EQ(map_of_run(feed_custom(rig, "include", kUpperRightEdges)), kWholeFrame);
    EXPECT_EQ(map_of_run(rig.feed("ExposureWindow", "custom")), kUpperRight);
    EXPECT_EQ(map_of_run(rig.withdraw("CustomWindowLeft").withdraw("CustomWindowWindowType")), kUpperRight);
}

TEST(WindowHandlers, AnUnknownNameIsLoggedAndKeepsThePreviousWindow) {
    BlockRig rig(kExposure, lens(0));
    EXPECT_EQ(map_of_run(rig.feed("stat_in", stat_for_map(4, 3)).feed("ExposureWindow", "middle")), kWholeFrame);
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, "Unknown exposure window: middle\n")));

    // The custom rectangle is sent along to show that an unknown name falls back neither to it nor
    // to the whole frame, but keeps left.
    rig.feed("ExposureWindow", "left").run();
    feed_custom(rig, "include", kUpperRightEdges).feed("ExposureWindow", "middle");
    EXPECT_THAT(map_of_run(rig), ElementsAre("##..", "##..", "##.."));
}

TEST(WindowHandlers, TheFirstUsableGridHoldsForGood) {
    BlockRig rig(kWhiteBalance, lens(0));
    EXPECT_THAT(map_of_run(feed_custom(rig, "custom", kUpperRightEdges)), IsEmpty());
    // These sizes break 32-bit arithmetic or make no sense: twice 2^31 wraps to 0, so does
    // UINT_MAX + 1, and 65536 columns by 65535 + 1 rows are 2^32 cells. None of them may be taken
    // as the grid that holds for good.
    for (stat_grid const& absurd : {stat_grid{4, 2, 0}, stat_grid{4, 2, 1U << 31}, stat_grid{INT_MAX, 2, 8},
                                    stat_grid{4, UINT_MAX, 8}, stat_grid{65536, 65535, 8}}) {
        // The weight setting is fed because statistics alone start no run.
        rig.feed("stat_in", block_stat{.grid = absurd}).feed("CustomWindowWeight", 1);
        EXPECT_FALSE(rig.run().published("weight_map"));
    }

    // Statistics do not trigger, but any call finishes the run that was left waiting.
    EXPECT_THAT(map_of_run(rig.feed("stat_in", stat_for_map(4, 3))), IsEmpty());
    rig.block().get_blocks()[0]->process();
    EXPECT_THAT(rig.output<weight_map>("weight_map"), FieldsAre(4, 3, 16, SizeIs(12)));

    // The 8 x 8 statistics come too late to change the 4 x 3 map. The rotation setting does start
    // a run, but the map comes out unturned.
    EXPECT_EQ(map_of_run(rig.feed("stat_in", stat_for_map(8, 8)).feed("KIVEL_Rotation", "180")), kUpperRight);
}

TEST(WindowHandlers, AGridWithoutColumnsGivesEmptyMaps) {
    BlockRig rig(kExposure, lens(32));
    // With no columns there is no cell to light, neither for the window nor for the circle, yet
    // the map is published with its sizes.
    rig.feed("stat_in", stat_for_map(0, 3)).feed("ExposureWindow", "center").run();
    EXPECT_THAT(rig.output<weight_map>("weight_map"), FieldsAre(0, 3, 16, IsEmpty()));
}

TEST(WindowHandlers, TheLensCircleCutsTheWindowButAlwaysLeavesCellsToMeter) {
    struct Case {
        Vestra::Settings lens;
        MapPicture left_window;
        MapPicture whole_frame;
    };
    MapPicture const beside_the_window{"....#", "...##", "....#"};
    MapPicture const unmasked{"#####", "#####", "#####"};
    // A radius of 32 is 2 cells around the middle cell (2, 1). The window is cut by the circle; if
    // they share no cell, the circle alone is metered, and if the circle lies off the map, the
    // whole frame is, even with the left window chosen.
    for (Case const& c : std::vector<Case>{
             {lens(32), {".#...", "##...", ".#..."}, {".###.", "#####", ".###."}},
             {lens(1, -16, 16), {".....", ".#...", "##..."}, {".....", ".#...", "###.."}},  // at least one cell wide
             {lens(16, 32), beside_the_window, beside_the_window},
             {lens(16, 1000), unmasked, unmasked},
         }) {
        BlockRig rig(kExposure, c.lens);
        EXPECT_EQ(map_of_run(rig.feed("stat_in", stat_for_map(5, 3)).feed("ExposureWindow", "left")), c.left_window);
        // This map shows the circle without the window, so it does not depend on the window that
        // was chosen.
        EXPECT_EQ(picture_of(rig.output<weight_map>("pxu1_weight_map")), c.whole_frame);
    }
}

}  // namespace
