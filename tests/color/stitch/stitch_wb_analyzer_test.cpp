#include <cmath>

#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using testing::FloatNear;
using testing::Optional;

auto GainsNear(awb_gains const& expected) {
    constexpr float kTolerance = 1e-5f;
    return FieldsAre(FloatNear(expected.r, kTolerance), FloatNear(expected.g, kTolerance),
                     FloatNear(expected.b, kTolerance));
}

/// Two sensors of 64 x 64 pixels side by side, on a grid of 8 x 4 cells of 16 pixels. With the offsets below each
/// side of the seam is sampled 8 pixels inside its own sensor.
std::vector<sensor_outline> const kTwoSensors{
    {{{0, 0}, {63, 0}, {63, 63}, {0, 63}}},
    {{{64, 0}, {127, 0}, {127, 63}, {64, 63}}},
};

Vestra::Settings const kAnalysis{
    {"alpha", 1.0},
    {"min_gain_factor", 1.0},
    {"max_gain_factor", 4.0},
    {"max_channel_delta", 200.0},
    {"seam_offsets", {-8, -8}},
    {"min_no_of_pixel_data", 1},
    {"max_runs_per_second", 1000.0},
    {"nbr_sensors", 2},
};

/// Feeds a picture whose left half is all `left` cells and right half all `right` cells.
void feed_picture(BlockRig& rig, stat_cell left, stat_cell right, std::vector<sensor_outline> const& outlines,
                  std::uint32_t half_cell_size = 8) {
    std::vector<std::uint32_t> words;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 8; ++column) {
            stat_cell const& cell = column < 4 ? left : right;
            words.insert(words.end(), {cell.intensity, cell.red, cell.blue, cell.pixel_count});
        }
    }
    rig.feed("bs_in", block_stat{rig.keep(words), {}, {8, 4, half_cell_size, {}}});
    rig.feed("trfm_coord_stat_in", rig.keep(outlines));
}

/// One analysed frame.
void analyse(BlockRig& rig, stat_cell left, stat_cell right, int frame = 0) {
    feed_picture(rig, left, right, kTwoSensors);
    rig.feed("frame_time_in", frame_time(frame)).run();
}

TEST(StitchWBAnalyzer, GainsRemoveAColourStepAtTheSeam) {
    struct Case {
        bool match_intensity;
        stat_cell left;
        stat_cell right;
        awb_gains expected_s0;
        awb_gains expected_s1;
    };
    // Chromaticities (r, g, b) of 512: left (160, 256, 96), right (128, 256, 128). Sensor 1 needs (1.25, 1, 0.75)
    // relative to sensor 0; the smallest gain of all is then raised to 1.
    // Weighed by intensity, a right side at half the light needs twice that: (2.5, 2, 1.5).
    Case const cases[] = {
        {false, {1000, 160, 96, 256}, {1000, 128, 128, 256}, {4 / 3.f, 4 / 3.f, 4 / 3.f}, {5 / 3.f, 4 / 3.f, 1}},
        {true, {1000, 160, 96, 256}, {500, 128, 128, 256}, {1, 1, 1}, {2.5f, 2, 1.5f}},
    };
    for (auto const& [match_intensity, left, right, expected_s0, expected_s1] : cases) {
        Vestra::Settings config = kAnalysis;
        config.set("match_intensity", match_intensity);
        config.set("max_channel_delta", 1e9);
        BlockRig rig("StitchWBAnalyzer", config, "stitch");
        analyse(rig, left, right);

        awb_gains const s0 = rig.output<awb_gains>("s0_gains_out");
        awb_gains const s1 = rig.output<awb_gains>("s1_gains_out");
        EXPECT_THAT(s0, GainsNear(expected_s0));
        EXPECT_THAT(s1, GainsNear(expected_s1));

        // After the gains both sides show one colour.
        float const left_light = match_intensity ? static_cast<float>(left.intensity) : 1;
        float const right_light = match_intensity ? static_cast<float>(right.intensity) : 1;
        EXPECT_FLOAT_EQ(s0.r * 160 * left_light, s1.r * 128 * right_light);
        EXPECT_FLOAT_EQ(s0.g * 256 * left_light, s1.g * 256 * right_light);
        EXPECT_FLOAT_EQ(s0.b * 96 * left_light, s1.b * 128 * right_light);

        // Eight cell pairs of 256 pixels each side.
        EXPECT_EQ(debug_value<int>("stitch_border0_no_of_blocks_used"), 8);
        EXPECT_THAT(debug_value<std::vector<int>>("stitch_border0_no_of_pixels_used"),
                    Optional(ElementsAre(2048, 2048)));
        EXPECT_THAT(debug_value<float>("stitch_border0_div_g"), Optional(FloatNear(left_light / right_light, 1e-6f)));
        take_log();
    }
}

TEST(StitchWBAnalyzer, OverallGainsMultiplyTheCorrection) {
    BlockRig rig("StitchWBAnalyzer", kAnalysis);
    rig.feed("awb_gains_in", awb_gains{2, 1, 1.5f});
    analyse(rig, {1000, 160, 96, 256}, {1000, 128, 128, 256});
    EXPECT_THAT(rig.output<awb_gains>("s0_gains_out"), GainsNear({8 / 3.f, 4 / 3.f, 2}));
    EXPECT_THAT(rig.output<awb_gains>("s1_gains_out"), GainsNear({10 / 3.f, 4 / 3.f, 1.5f}));
    take_log();
}

TEST(StitchWBAnalyzer, OverallGainsThatAreNotFinitePublishNothing) {
    BlockRig rig("StitchWBAnalyzer", kAnalysis);
    rig.feed("awb_gains_in", awb_gains{NAN, 1, 1});
    analyse(rig, {1000, 160, 96, 256}, {1000, 128, 128, 256});
    EXPECT_FALSE(rig.published("s0_gains_out"));
    EXPECT_FALSE(rig.published("s1_gains_out"));
    take_log();
}

TEST(StitchWBAnalyzer, TheSpreadOfTheGainsIsKeptWithinItsLimits) {
    // Left (128, 320, 64), right (64, 320, 128): sensor 1 needs (2, 1, 0.5), a spread of 4.
    struct Case {
        float min_gain_factor;
        float max_gain_factor;
        awb_gains s0;
        awb_gains s1;
    };
    Case const cases[] = {
        {1, 4, {2, 2, 2}, {4, 2, 1}},                                      // the smallest becomes 1
        {0.5f, 3, {1, 1, 1}, {2, 1, 0.5f}},                                // the smallest becomes 0.5
        {0.5f, 1.5f, {5 / 6.f, 5 / 6.f, 5 / 6.f}, {1.5f, 5 / 6.f, 0.5f}},  // squeezed into 0.5 .. 1.5
        {2, 0.5f, {1, 1, 1}, {1, 1, 1}},                                   // limits 1 .. 1
    };
    for (auto const& [low, high, s0, s1] : cases) {
        Vestra::Settings config = kAnalysis;
        config.set("min_gain_factor", low);
        config.set("max_gain_factor", high);
        BlockRig rig("StitchWBAnalyzer", config, "stitch");
        analyse(rig, {1000, 128, 64, 256}, {1000, 64, 128, 256});
        EXPECT_THAT(rig.output<awb_gains>("s0_gains_out"), GainsNear(s0)) << low << ".." << high;
        EXPECT_THAT(rig.output<awb_gains>("s1_gains_out"), GainsNear(s1)) << low << ".." << high;
        EXPECT_THAT(debug_value<float>("stitch_max_gain_needed"), Optional(FloatNear(4, 1e-5f)));
        take_log();
    }
}

TEST(StitchWBAnalyzer, FiltersTheGainsAndRestartsOnReconfiguration) {
    Vestra::Settings config = kAnalysis;
    config.set("alpha", 0.5);
    BlockRig rig("StitchWBAnalyzer", config);
    // Halfway to (2, 1, 0.5) is (1.5, 1, 0.75); the smallest then becomes 1.
    awb_gains const first_s1{2, 4 / 3.f, 1};
    analyse(rig, {1000, 128, 64, 256}, {1000, 64, 128, 256}, 0);
    EXPECT_THAT(rig.output<awb_gains>("s1_gains_out"), GainsNear(first_s1));
    analyse(rig, {1000, 128, 64, 256}, {1000, 64, 128, 256}, 1);
    EXPECT_THAT(rig.output<awb_gains>("s1_gains_out"), testing::Not(GainsNear(first_s1)));

    // The same seam cells are used again: only the filter starts over.
    rig.reconfigure({});
    analyse(rig, {1000, 128, 64, 256}, {1000, 64, 128, 256}, 2);
    EXPECT_THAT(rig.output<awb_gains>("s1_gains_out"), GainsNear(first_s1));
    take_log();
}

TEST(StitchWBAnalyzer, SeamsWithoutUsablePixelsLeaveTheColours) {
    struct Case {
        char const* what;
        stat_cell right;
        float max_channel_delta;
        int min_no_of_pixel_data;
        float alpha;
        float red_ratio;
    };
    Case const cases[] = {
        {"cells without pixels", {1000, 64, 128, 0}, 200, 0, 1, 1},
        {"no pair alike enough", {1000, 64, 128, 256}, -1, 0, 1, 1},
        {"too few pixels", {1000, 64, 128, 256}, 200, 2049, 1, 1},
        {"dark cells", {0, 64, 128, 256}, 200, 0, 1, 1},
        {"no filter weight", {1000, 64, 128, 256}, 200, 0, NAN, 2},
    };
    for (auto const& [what, right, delta, pixels, alpha, red_ratio] : cases) {
        Vestra::Settings config = kAnalysis;
        config.set("max_channel_delta", delta);
        config.set("min_no_of_pixel_data", pixels);
        config.set("alpha", alpha);
        BlockRig rig("StitchWBAnalyzer", config);
        rig.feed("awb_gains_in", awb_gains{2, 1, 3});
        analyse(rig, {1000, 128, 64, 256}, right);
        EXPECT_EQ(rig.output<awb_gains>("s0_gains_out"), (awb_gains{2, 1, 3})) << what;
        EXPECT_EQ(rig.output<awb_gains>("s1_gains_out"), (awb_gains{2, 1, 3})) << what;
        EXPECT_EQ(debug_value<float>("block_border0_div_r"), red_ratio) << what;
    }
    take_log();
}

TEST(StitchWBAnalyzer, RunsOnAnalysedFramesWithStatisticsAndCorners) {
    Vestra::Settings config = kAnalysis;
    config.set("max_runs_per_second", 1.0);
    BlockRig rig("StitchWBAnalyzer", config);
    feed_picture(rig, {1000, 128, 64, 256}, {1000, 64, 128, 256}, kTwoSensors);
    EXPECT_FALSE(rig.run().published("s0_gains_out"));
    EXPECT_TRUE(rig.feed("frame_time_in", frame_time(0)).run().published("s0_gains_out"));
    EXPECT_FALSE(rig.feed("frame_time_in", frame_time(15)).run().published("s0_gains_out"));
    EXPECT_TRUE(rig.feed("frame_time_in", frame_time(31)).run().published("s1_gains_out"));
    EXPECT_FALSE(rig.withdraw("frame_time_in").run().published("s0_gains_out"));
    // Statistics that arrive empty, as a multiplexer may send them, are none.
    rig.withdraw("bs_in");
    EXPECT_FALSE(rig.feed("frame_time_in", frame_time(62)).run().published("s0_gains_out"));
    take_log();

    BlockRig bare("StitchWBAnalyzer", kAnalysis);
    EXPECT_FALSE(bare.feed("frame_time_in", frame_time(0)).run().published("s0_gains_out"));
    // Corners of one sensor where two are configured.
    feed_picture(bare, {}, {}, {kTwoSensors[0]});
    EXPECT_FALSE(bare.feed("frame_time_in", frame_time(1)).run().published("s0_gains_out"));
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, "Stitch WB: sensor corners for 1 sensors, expected 2\n")));
}

TEST(StitchWBAnalyzer, ReadsNoCellBeyondTheStatisticsData) {
    // The grid claims four rows, the data holds two: only the seam cells of rows 0 and 1 are compared.
    std::vector<std::uint32_t> words;
    for (int cell = 0; cell < 8 * 2; ++cell) {
        bool const left = cell % 8 < 4;
        words.insert(words.end(), {1000, left ? 128U : 64U, left ? 64U : 128U, 256});
    }
    BlockRig rig("StitchWBAnalyzer", kAnalysis, "stitch");
    rig.feed("bs_in", block_stat{rig.keep(words), {}, {8, 4, 8, {}}});
    rig.feed("trfm_coord_stat_in", rig.keep(kTwoSensors));
    rig.feed("frame_time_in", frame_time(0)).run();

    EXPECT_EQ(debug_value<int>("stitch_border0_no_of_blocks_used"), 4);
    EXPECT_THAT(debug_value<std::vector<int>>("stitch_border0_no_of_pixels_used"), Optional(ElementsAre(1024, 1024)));
    EXPECT_THAT(rig.output<awb_gains>("s1_gains_out"), GainsNear({4, 2, 1}));
    take_log();
}

TEST(StitchWBAnalyzer, UnusableGeometryBailsOutUntilTheCornersChange) {
    BlockRig rig("StitchWBAnalyzer", kAnalysis);
    rig.feed("awb_gains_in", awb_gains{2, 1, 3});
    stat_cell const left{1000, 128, 64, 256};
    stat_cell const right{1000, 64, 128, 256};

    // A grid without a cell size gives no cells; it is kept for the same corners, even on a good grid.
    for (std::uint32_t half_cell_size : {0U, 8U}) {
        feed_picture(rig, left, right, kTwoSensors, half_cell_size);
        rig.feed("frame_time_in", frame_time(static_cast<int>(half_cell_size))).run();
        EXPECT_EQ(rig.output<awb_gains>("s1_gains_out"), (awb_gains{2, 1, 3}));
        EXPECT_THAT(take_log(), testing::Contains(Logged(3, "Stitch WB: bailing out\n")));
    }

    std::vector<sensor_outline> moved = kTwoSensors;
    moved[0][0].x = 1;
    feed_picture(rig, left, right, moved);
    rig.feed("frame_time_in", frame_time(20)).run();
    EXPECT_THAT(rig.output<awb_gains>("s1_gains_out"), GainsNear({8, 2, 3}));
    take_log();
}

TEST(StitchWBAnalyzer, HasAnOutputPerSensorOfConstruction) {
    BlockRig rig("StitchWBAnalyzer", {{"nbr_sensors", 3}});
    EXPECT_THAT(rig.inputs(), ElementsAre("bs_in:block_stat", "awb_gains_in:awb_gains",
                                          "trfm_coord_stat_in:trfm_coord_stat", "frame_time_in:frame_timestamp"));
    EXPECT_THAT(rig.outputs(),
                ElementsAre("s0_gains_out:awb_gains", "s1_gains_out:awb_gains", "s2_gains_out:awb_gains"));

    BlockRig single("StitchWBAnalyzer", {{"nbr_sensors", 1}});
    single.feed("awb_gains_in", awb_gains{2, 1, 3});
    feed_picture(single, {}, {}, {kTwoSensors[0]});
    EXPECT_EQ(single.feed("frame_time_in", frame_time(0)).run().output<awb_gains>("s0_gains_out"),
              (awb_gains{2, 1, 3}));
    EXPECT_THAT(single.outputs(), ElementsAre("s0_gains_out:awb_gains"));
}

TEST(StitchWBAnalyzer, RejectsBadSensorCountsAndOffsetsAndKeepsItsOwn) {
    EXPECT_THAT(
        [] {
            BlockRig("StitchWBAnalyzer", {{"seam_offsets", {5}}});
        },
        Throws<std::runtime_error>("Stich WB misconfiguration of seam_offsets"));
    EXPECT_THROW((BlockRig("StitchWBAnalyzer", {{"nbr_sensors", 0}})), std::length_error);

    BlockRig rig("StitchWBAnalyzer", kAnalysis);
    EXPECT_THROW((rig.reconfigure({{"seam_offsets", std::vector<double>{}}, {"alpha", 0.5}})), std::runtime_error);
    EXPECT_THAT(
        [&] {
            rig.reconfigure({{"nbr_sensors", 3}});
        },
        Throws<std::invalid_argument>("Stitch WB: nbr_sensors cannot exceed the 2 sensors of construction"));
    analyse(rig, {1000, 128, 64, 256}, {1000, 64, 128, 256});
    EXPECT_THAT(rig.output<awb_gains>("s1_gains_out"), GainsNear({4, 2, 1}));
    take_log();
}

}  // namespace
