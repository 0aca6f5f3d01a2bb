/*
 * Block statistics go into a white balance block through a rig, and the gains that come out are
 * compared with the colour they should turn grey. The cells carry a level, red and blue shares of
 * 512 and a pixel count, and the expected colours are averages worked out by hand. Since the
 * estimate is carried from frame to frame, the order of the calls within a test matters: many
 * expectations start from the result of the one before. The last tests read the text files that
 * the block writes under /tmp, also when writing them fails.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>

#include "tests/color/awb/awb_rig.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

TEST(AwbAnalysis, CellsCountByPixelsAndWindowWithinTheGrid) {
    AwbRig rig;
    rig.mode("auto_indoor");
    std::vector<stat_cell> const cells{{500, 100, 160, 30}, {900, 140, 120, 10}, {500, 10, 10, 99}};
    // The cells weigh 30 and 10 by their pixels: red (100 * 30 + 140 * 10) / 40 = 110, blue (160 *
    // 30 + 120 * 10) / 40 = 150. The third lies outside the 2 x 1 grid and must not count.
    EXPECT_THAT(rig.statistics(cells, stat_grid{2, 1}).frame(), Neutralise(110, 150));

    rig.feed("block_stat_w_map", weight_map{3, 1, 60, {1, 3, 0}});
    // The grid's 2^32 cells would be 0 in 32 bits, yet the cells present must be used. The window
    // makes the weights 30 * 1, 10 * 3 and 0, so red is (3000 + 4200) / 60 = 120.
    EXPECT_THAT(rig.statistics(cells, stat_grid{1U << 16, 1U << 16}).frame(), Neutralise(120, 140));

    rig.feed("block_stat_w_map", weight_map{2, 1, 60, {2, 6}});
    // Pixels times window are 2^32 and 3 * 2^32, both 0 in 32 bits. Summed in full they stand at 1
    // to 3, which gives 130 for both colours.
    EXPECT_THAT(rig.statistics({{1, 100, 160, 1U << 31}, {1, 140, 120, 1U << 31}}).frame(), Neutralise(130, 130));
    EXPECT_THAT(rig.statistics(cells).frame(), Neutralise(130, 130)) << "the window is too short";
}

TEST(AwbAnalysis, PlausibleColoursWeighMoreAndAreFollowedFaster) {
    AwbRig rig({{"indoor.illuminants", std::vector<std::string>{"a", "b"}},
                {"indoor.wb_r", {0.1875, 0.3125}},
                {"indoor.wb_b", {0.3125, 0.1875}},
                {"indoor.std", {0.03125, 0.03125}},
                {"indoor.weight", {1, 0.25}},
                {"average_weight_map", {0.25, 1}},
                {"half_time_map", {1, 0.5}}});
    stat_cell const likely{500, 96, 160, 60};
    stat_cell const unlikely{500, 160, 96, 60};
    stat_cell const off_the_map{500, 300, 96, 60};
    rig.mode("auto_indoor");
    // The first analysis is taken over whole. The likely cell counts four times as much as the
    // unlikely one, so red is 96 + 64 / 5 = 108.8, and the cell off the map adds nothing.
    EXPECT_THAT(rig.statistics({likely, unlikely, off_the_map}).frame(), Neutralise(108.8f, 147.2f));
    // Frames lie a second apart. Under the unlikely light the half time is one second, so red goes
    // from 108.8 half the way to 160.
    EXPECT_THAT(rig.statistics({unlikely, off_the_map}).frame(), Neutralise(134.4f, 121.6f)) << "half the way";
    // Under the likely light the half time is half a second, two of which pass per frame: red
    // covers 3/4 of the way from 134.4 to 96.
    EXPECT_THAT(rig.statistics({likely}).frame(), Neutralise(105.6f, 150.4f)) << "three quarters";
    EXPECT_THAT(rig.statistics({off_the_map}).frame(), Neutralise(105.6f, 150.4f));
}

TEST(AwbAnalysis, AFirstAnalysisThatCountsNothingStillEndsTheJump) {
    // Daylight is 128, 128. With a half time of a second, the frames after the first go half the way.
    AwbRig rig({{"half_time_map", {1, 1}}});
    EXPECT_THAT(rig.statistics({{500, 300, 96, 60}}).frame(), AreGains(2, 1, 2)) << "off the map";
    // Half the way from daylight to the measured colour: red 128 to 100 gives 114, blue 128 to 160
    // gives 144. A jump still pending would have landed on 100, 160.
    EXPECT_THAT(rig.statistics({{500, 100, 160, 60}}).frame(), Neutralise(114, 144));
}

TEST(AwbAnalysis, StatisticsWaitForAnAcceptedFrameAndAreUsedOnce) {
    // At half a run per second, accepted frames lie at least two seconds apart, which is also one
    // half time.
    AwbRig rig({{"max_runs_per_second", 0.5}, {"half_time_map", {2, 2}}});
    rig.mode("auto_indoor").statistics({{500, 100, 160, 60}});
    EXPECT_THAT(rig.run().gains(), AreGains(2, 1, 2));
    rig.withdraw("frame_time_in");
    EXPECT_THAT(rig.run().gains(), AreGains(2, 1, 2));
    // The statistics fed before the two fruitless runs were kept, and the first accepted frame
    // uses them.
    EXPECT_THAT(rig.frame(), Neutralise(100, 160));

    EXPECT_THAT(rig.statistics({{500, 140, 120, 60}}).frame(), Neutralise(100, 160)) << "too soon";
    // The first of these frames is two seconds after the last accepted one and goes half the way
    // from 100 to 140. The third would be accepted as well and reach 130 if the same statistics
    // were used again.
    for (int i = 0; i < 3; ++i) EXPECT_THAT(rig.frame(), Neutralise(120, 140));
    rig.withdraw("stat_in");
    EXPECT_THAT(rig.frame(), Neutralise(120, 140));
}

TEST(AwbAnalysis, NoiseCompensationPushesAwayFromGreyUnlessItIsNotFinite) {
    // At full scale: 96 electrons, a sigma of 10 electrons or 5 levels, in a range of 48 levels.
    sensor_raw_properties const sound{2, 2, 58, 0, 0, 10};
    float const push = 0.96f * 5 / 48;
    // In turn: no electrons per level, a range of zero levels and a NaN each give no finite push,
    // so the colour stays as measured. The sound sensor at the end shows that the bad ones leave
    // nothing behind.
    std::pair<sensor_raw_properties, float> const cases[] = {{sound, push},
                                                             {{0, 2, 58, 0, 0, 10}, 0},
                                                             {{2, 2, 10, 0, 0, 10}, 0},
                                                             {{2, NAN, 58, 0, 0, 10}, 0},
                                                             {sound, push}};

    AwbRig rig({{"noise_compensation_factor", 0.96}});
    rig.mode("auto_indoor");
    for (auto const& [sensor, share] : cases) {
        rig.feed("sensor_raw_properties", sensor).statistics({{5000, 100, 160, 60}});
        // The distance from grey, where each share is 512 / 3 = 170.6667, grows by the push: 100 -
        // 170.6667 = -70.6667 for red and 160 - 170.6667 = -10.6667 for blue.
        EXPECT_THAT(rig.frame(), Neutralise(100 - 70.6667f * share, 160 - 10.6667f * share));
    }

    // At a level of 1/23: a sigma of sqrt(4 + 96 / 23) = 2.859 electrons, against a signal of 96 / 23.
    float const dark_push = 0.96f * 0.684957f;
    EXPECT_THAT(rig.statistics({{89, 150, 160, 60}}).frame(),
                Neutralise(150 - 20.6667f * dark_push, 160 - 10.6667f * dark_push));
}

TEST(AwbAnalysis, AColourWhoseGainsWouldOverflowKeepsTheEstimate) {
    // At full scale the push is the factor times 5 / 48, here 1.5e36: black becomes -2.56e38 red and as much blue, a
    // finite colour, but its green share 512 + 5.12e38 is not.
    AwbRig rig({{"noise_compensation_factor", 1.44e37}});
    awb_gains const measured = rig.mode("auto_indoor").statistics({{5000, 100, 160, 60}}).frame();
    rig.feed("sensor_raw_properties", sensor_raw_properties{2, 2, 58, 0, 0, 10});
    EXPECT_EQ(rig.statistics({{5000, 0, 0, 60}}).frame(), measured);
    // Holding gives the same gains again, so the discarded colour did not reach the stored
    // estimate either.
    EXPECT_EQ(rig.mode("hold").frame(), measured);
}

TEST(AwbAnalysis, EmptyStatisticsAndTheGreyWorldAreLoggedOnceIn256) {
    AwbRig rig;
    for (int i = 0; i < 256; ++i) ASSERT_THAT(rig.mode("auto_indoor").statistics({}).frame(), AreGains(2, 1, 2));
    EXPECT_THAT(take_log(), testing::UnorderedElementsAre(
                                Logged(2, "Block statistics empty, size: 0\n"),
                                Logged(2, "No light sources specified, will run in \"grayworld\" mode.\n")));
}

TEST(AwbAnalysis, TheDefaultTuningSettlesUnderEachOfItsLights) {
    // Tints of grey, in opposite pairs.
    constexpr std::array<std::array<float, 2>, 7> kChart{
        {{0, 0}, {0.2f, 0}, {-0.2f, 0}, {0, 0.2f}, {0, -0.2f}, {0.15f, -0.15f}, {-0.15f, 0.15f}}};
    for (std::string const set : {"indoor", "outdoor"}) {
        LightSourceSet const lights = LightSourceSet::read(default_tuning("AWB"), set);
        AwbRig rig(default_tuning("AWB"));
        rig.mode(("auto_" + set).c_str()).feed("sensor_raw_properties", sensor_raw_properties{2.5f, 2, 4095, 0, 0, 64});
        int frame = 0;
        // Shows the chart under one light for a number of frames and returns the last gains. The
        // frame counter runs on between calls, so that time does not jump back within a rig.
        auto const show = [&](Chromaticity light, int frames) {
            std::vector<stat_cell> cells;
            for (auto const [red, blue] : kChart) {
                // The three shares of the light sum to 1, so a tinted patch sums to 1 + r * red +
                // b * blue. Dividing by that brings the patch back to shares of 512.
                float const to_share = 512 / (1 + light.r * red + light.b * blue);
                cells.push_back({300, round_cast<std::uint32_t>(light.r * (1 + red) * to_share),
                                 round_cast<std::uint32_t>(light.b * (1 + blue) * to_share), 3600});
            }
            for (int i = 0; i < frames; ++i) rig.statistics(cells).feed("frame_time_in", frame_time(frame++)).run();
            return rig.gains();
        };

        for (std::size_t i = 0; i < lights.size(); ++i) {
            SCOPED_TRACE(set + ' ' + lights.names[i]);
            Chromaticity const light = lights.chromaticity(i);
            // Starting from the light at the opposite end of the list makes the estimate travel
            // before it is judged.
            show(lights.chromaticity(lights.size() - 1 - i), 60);
            awb_gains const gains = show(light, 60);
            float const green = gains.g * (1 - light.r - light.b);
            EXPECT_NEAR(gains.r * light.r / green, 1, 0.03);
            EXPECT_NEAR(gains.b * light.b / green, 1, 0.03);
            // Thirty more frames must not move the gains: they have settled and are not merely
            // passing by.
            EXPECT_THAT(show(light, 30), AreGains(gains.r, gains.g, gains.b));
        }
    }
    EXPECT_THAT(take_log(), ElementsAre());
}

class AwbStatFiles : public testing::Test {
protected:
    ~AwbStatFiles() override {
        // The temporary path may be a directory by now, hence remove_all.
        for (auto const& path : {stat_, names_, stat_ + ".tmp"}) std::filesystem::remove_all(path);
    }

    std::string const id_ = std::to_string(getpid());
    std::string const stat_ = "/tmp/.._awb" + id_ + "_stat";
    std::string const names_ = "/tmp/.._awb" + id_ + "_names";
    // The slash in the name must become an underscore, or the files would land outside /tmp. The
    // process id keeps parallel runs apart.
    AwbRig rig_{{{"wb_stat_to_file", 1}}, "../awb" + id_};
};

TEST_F(AwbStatFiles, ShowTheAnalysisAndTheActiveLights) {
    // r_coord weighs by pixels: (100 * 20 + 141 * 10) / 30 = 113.667. gw_r_coord is the plain mean
    // of the cells, 120.5.
    rig_.mode("auto_indoor").statistics({{500, 100, 160, 20}, {500, 141, 120, 10}}).frame();
    EXPECT_EQ(read_file(stat_),
              "r_coord:    113.667\nb_coord:    146.667\ngw_r_coord: 120.5\ngw_b_coord: 140\nwidth:      2\n"
              "height:     1\nwb_mode:    indoor\nshape_r:    1\nshape_b:    1\nwmap: [1, ]\n");
    EXPECT_EQ(read_file(names_), "wb_r_light: []\nwb_b_light: []\nstd: []\nweight: []\nnames: []\n");

    rig_.mode("fixed_indoor").statistics({}).frame();
    EXPECT_THAT(read_file(stat_), HasSubstr("wb_mode:    fixed_indoor\nshape_r:    9\n"));
    EXPECT_EQ(read_file(names_),
              "wb_r_light: [0.375, ]\nwb_b_light: [0.1875, ]\nstd: [0.0625, ]\nweight: [1, ]\nnames: [3000K, ]\n");

    std::filesystem::remove(names_);
    rig_.statistics({}).frame();
    EXPECT_FALSE(std::filesystem::exists(names_)) << "the set has not changed";
}

TEST_F(AwbStatFiles, FollowNoPlantedLinkAndSurviveAFailedWrite) {
    TempDir const folder;
    std::string const victim = folder.write("victim", "precious");
    // If the block opened the temporary name through this link, its output would replace the
    // victim's text.
    std::filesystem::create_symlink(victim, stat_ + ".tmp");
    rig_.statistics({{500, 128, 128, 60}}).frame();
    EXPECT_EQ(read_file(victim), "precious");

    // A directory in the way makes the write fail, and the file of the frame before, with red at
    // 128, must stay.
    std::filesystem::create_directory(stat_ + ".tmp");
    testing::internal::CaptureStderr();
    rig_.statistics({{500, 140, 120, 60}}).frame();
    EXPECT_THAT(testing::internal::GetCapturedStderr(), StartsWith("Error renaming file: "));
    EXPECT_THAT(read_file(stat_), StartsWith("r_coord:    128\n"));
}

TEST_F(AwbStatFiles, AFileWrittenInPartDoesNotReplaceTheLast) {
    rig_.statistics({{500, 128, 128, 60}}).frame();
    std::string const whole = read_file(stat_);

    // Room for the error line on the captured standard error, not for a statistics file.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit const small{64, limit.rlim_max};
    // Exceeding the file size limit raises SIGXFSZ, which would end the process. With the signal
    // ignored, the write fails with an error instead.
    auto const old_handler = std::signal(SIGXFSZ, SIG_IGN);
    testing::internal::CaptureStderr();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    rig_.statistics({{500, 140, 120, 60}}).frame();
    // The limit holds for the whole process, so it is lifted before the checks below produce any
    // output of their own.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_THAT(testing::internal::GetCapturedStderr(), StartsWith("Error renaming file: "));
    EXPECT_EQ(read_file(stat_), whole);
    EXPECT_FALSE(std::filesystem::exists(stat_ + ".tmp"));
}

}  // namespace
