#include "color/stitch/seam_geometry.h"

#include <cmath>

#include "tests/support/block_rig.h"

void PrintTo(PixelPoint const& point, std::ostream* out) { *out << '(' << point.x << ", " << point.y << ')'; }

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Optional;

/// The blocks that a walk visits, in order; it keeps none of them.
std::vector<PixelPoint> visits(PixelPoint from, PixelPoint to, std::uint32_t width, std::uint32_t block_size) {
    std::vector<PixelPoint> visited;
    auto const record = [&](std::int32_t column, std::int32_t row) -> std::int64_t {
        visited.push_back({column, row});
        return -1;
    };
    EXPECT_THAT(mid_block_line(from.x, from.y, to.x, to.y, width, block_size, record), IsEmpty());
    return visited;
}

TEST(StitchBlockWalk, VisitsTheBlocksAlongALineAndTheirNeighbourToward) {
    struct Case {
        PixelPoint from;
        PixelPoint to;
        std::uint32_t width;
        std::vector<PixelPoint> visited;
        char const* logged;
    };
    // Block centres lie at 7.5 + 16 b.
    Case const cases[] = {
        {{0, 12}, {63, 12}, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, "from: 0, 12 to: 63, 12\n"},
        // Below the centres, so the neighbour is the row below.
        {{0, 12}, {63, 12}, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}}, nullptr},
        // Equal extents are not steep; on the centres the neighbour is the row above.
        {{0, 0}, {63, 63}, 2, {{0, 0}, {0, -1}, {1, 1}, {1, 0}, {2, 2}, {2, 1}, {3, 3}, {3, 2}}, nullptr},
        // Steep: the walk runs down the rows, and still hands over (column, row).
        {{5, 0}, {5, 63}, 1, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, "from: 0, 5 to: 63, 5\n"},
        {{40, 0}, {0, 20}, 1, {{0, 1}, {1, 0}, {2, 0}}, "from: 0, 20 to: 40, 0\n"},
    };
    for (auto const& [from, to, width, visited, logged] : cases) {
        EXPECT_THAT(visits(from, to, width, 16), ElementsAreArray(visited)) << from.x << ", " << from.y;
        std::vector<LogLine> const forward = take_log();
        EXPECT_THAT(visits(to, from, width, 16), ElementsAreArray(visited)) << "reversed";
        EXPECT_EQ(take_log(), forward);
        if (logged) {
            EXPECT_THAT(forward, ElementsAre(Logged(4, logged)));
        }
    }
}

TEST(StitchBlockWalk, KeepsWhatTheVisitKeepsInOrder) {
    auto const even_rows = [](std::int32_t column, std::int32_t row) -> std::int64_t {
        return row % 2 == 0 ? 10 * column + row : -1;
    };
    EXPECT_THAT(mid_block_line(0, 12, 63, 12, 2, 16, even_rows), ElementsAre(0, 10, 20, 30));
    EXPECT_THAT(mid_block_line(0, 20, 63, 20, 2, 16, even_rows), ElementsAre(0, 10, 20, 30));
}

TEST(StitchBlockWalk, FollowsALongLineWithLargeBlocks) {
    // The decision values grow by 2 * 4096 * 300000 per column here, beyond 32 bits.
    constexpr std::int32_t kSize = 4096;
    std::vector<PixelPoint> const visited = visits({0, 0}, {1'000'000, 300'000}, 1, kSize);
    ASSERT_EQ(visited.size(), 1'000'000U / kSize + 1);
    for (std::size_t i = 0; i < visited.size(); ++i) {
        double const centre = kSize * visited[i].x + (kSize - 1) / 2.0;
        double const row_centre = kSize * visited[i].y + (kSize - 1) / 2.0;
        ASSERT_EQ(visited[i].x, static_cast<std::int32_t>(i));
        ASSERT_LE(std::abs(0.3 * centre - row_centre), kSize / 2.0) << i;
    }
    take_log();
}

TEST(StitchBlockWalk, WalksNothingWithoutABlockSizeOrFarAway) {
    EXPECT_THAT(visits({0, 0}, {63, 0}, 2, 0), IsEmpty());
    EXPECT_THAT(visits({0, 0}, {1 << 30, 0}, 2, 16), IsEmpty());
    EXPECT_THAT(take_log(), IsEmpty());
}

TEST(StitchSamplePoints, AreSpacedAlongTheEdgeAndPushedAcrossIt) {
    std::vector<std::int32_t> const offsets{-8, 0, 8};
    // An edge running down the picture has its normal to the right.
    EXPECT_THAT(seam_sample_points({63, 0}, {63, 63}, offsets, 0),
                ElementsAre(PixelPoint{55, 0}, PixelPoint{63, 31}, PixelPoint{71, 63}));
    EXPECT_THAT(seam_sample_points({63, 0}, {63, 63}, offsets, 1),
                ElementsAre(PixelPoint{71, 0}, PixelPoint{63, 31}, PixelPoint{55, 63}));
    // Normal (0.8, -0.6); coordinates are truncated toward zero.
    EXPECT_THAT(seam_sample_points({0, 0}, {30, 40}, std::vector{10, 10}, 0),
                ElementsAre(PixelPoint{8, -6}, PixelPoint{38, 34}));
    EXPECT_THAT(seam_sample_points({0, 0}, {30, 40}, std::vector{-1, -1}, 0),
                ElementsAre(PixelPoint{0, 0}, PixelPoint{29, 40}));
    EXPECT_THAT(seam_sample_points({10, 10}, {10, 10}, std::vector{5, 5}, 0),
                ElementsAre(PixelPoint{10, 10}, PixelPoint{10, 10}));
}

/// Two sensors of 32 x 32 pixels side by side, on a grid of 4 x 2 cells of 16 pixels.
std::vector<sensor_outline> const kTwoSensors{
    {{{0, 0}, {31, 0}, {31, 31}, {0, 31}}},
    {{{32, 0}, {63, 0}, {63, 31}, {32, 31}}},
};
stat_grid const kGrid{4, 2, 8, {}};

TEST(StitchSeamBorders, ListTheCellsAlongBothSidesOfEachSeam) {
    SeamBorders borders;
    borders.resize(2);
    EXPECT_TRUE(borders.seam_coords_changed(kTwoSensors));
    borders.make_simple_border_estimate(kTwoSensors, kGrid, std::vector{0, 0}, false, "stitch");
    borders.store_seam_coords(kTwoSensors);
    EXPECT_FALSE(borders.seam_coords_changed(kTwoSensors));

    // Columns 1 and 2 of rows 0 and 1, four words a cell; each side's neighbour lies across its edge.
    ASSERT_EQ(borders.seams().size(), 1U);
    EXPECT_THAT(borders.seams()[0].left, ElementsAre(4, 8, 20, 24));
    EXPECT_THAT(borders.seams()[0].right, ElementsAre(8, 4, 24, 20));
    EXPECT_FALSE(borders.bail_out());
    EXPECT_THAT(debug_value<std::vector<int>>("stitch_border0_left0"), Optional(ElementsAre(31, 0)));
    EXPECT_THAT(debug_value<std::vector<int>>("stitch_border0_left1"), Optional(ElementsAre(31, 31)));
    EXPECT_THAT(debug_value<std::vector<int>>("stitch_border0_right1"), Optional(ElementsAre(32, 31)));

    // Sensor 1 is read a row higher up, so its top row falls off the grid.
    borders.make_simple_border_estimate(kTwoSensors, kGrid, std::vector{0, 0}, true, "stitch");
    EXPECT_THAT(borders.seams()[0].left, ElementsAre(4, 8, 20, 24));
    EXPECT_THAT(borders.seams()[0].right, ElementsAre(8, 4));
    take_log();
}

TEST(StitchSeamBorders, AnEmptySideBailsOut) {
    std::vector<sensor_outline> far_right = kTwoSensors;
    far_right[1] = {{{1000, 0}, {1031, 0}, {1031, 31}, {1000, 31}}};
    stat_grid const no_cell_size{4, 2, 0, {}};

    SeamBorders borders;
    borders.resize(2);
    borders.make_simple_border_estimate(far_right, kGrid, std::vector{0, 0}, false, "stitch");
    EXPECT_TRUE(borders.bail_out());
    EXPECT_FALSE(borders.seams()[0].left.empty());
    EXPECT_THAT(borders.seams()[0].right, IsEmpty());

    borders.make_simple_border_estimate(kTwoSensors, no_cell_size, std::vector{0, 0}, false, "stitch");
    EXPECT_TRUE(borders.bail_out());
    EXPECT_THAT(borders.seams()[0].left, IsEmpty());
    take_log();
}

}  // namespace
