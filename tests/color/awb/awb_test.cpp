/*
 * Drives the AWB block through its named ports, runs single frames, and checks the gains,
 * published balances, stored records and log. The round tuning of AwbRig keeps the expected
 * numbers traceable by hand, with gains of 2, 1, 2 for a block that has measured nothing. State
 * carries over between the frames of a rig, so the order of feeds, frames, clock steps and
 * restarts matters. The pick clock moves only where a test changes `now`, while the frame
 * timestamps advance by a second on each frame.
 */
#include <climits>
#include <cmath>

#include "color/awb/balance.h"
#include "tests/color/awb/awb_rig.h"

namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;
using testing::StartsWith;

// Reads a record as doubles, straight from the store, so it shows what a restarted block would
// find.
std::vector<double> stored(BlockRig const& rig, std::string const& record) {
    return rig.store().load(record).getDoubleVector("gains");
}

std::pair<int, int> balances(BlockRig const& rig) {
    return {rig.output<int>("red_balance"), rig.output<int>("blue_balance")};
}

TEST(Awb, HasItsPortsAndStartsFromDaylight) {
    AwbRig rig;
    EXPECT_THAT(rig.inputs(),
                ElementsAre("(stat_in:block_stat)", "block_stat_w_map:weight_map",
                            "sensor_raw_properties:sensor_raw_properties", "frame_time_in:frame_timestamp",
                            "KIVEL_WhiteBalance:string", "KIVEL_RedBalance:int", "KIVEL_BlueBalance:int",
                            "KIVEL_CoordX:int", "KIVEL_CoordY:int", "Rotation:int"));
    EXPECT_THAT(rig.outputs(), ElementsAre("red_balance:int", "blue_balance:int", "awb_gains:awb_gains"));
    EXPECT_THAT(balances(rig), Pair(50, 50));
    EXPECT_THAT(rig.frame(), AreGains(2, 1, 2));

    // Green is 512 - 160 - 80 = 272, so the gains are 272 / 160 = 1.7 and 272 / 80 = 3.4, and
    // their ratio is 0.5.
    rig.statistics({{500, 160, 80, 60}}).frame();
    EXPECT_EQ(debug_value<std::vector<float>>("awb_gains"), (std::vector{1.7f, 1.0f, 3.4f}));
    EXPECT_EQ(debug_value<float>("awb_rb"), 0.5f);
}

TEST(Awb, TheModeChoosesTheLights) {
    // Only the grey world of the indoor set counts the second cell.
    std::vector<stat_cell> const cells{{500, 100, 100, 90}, {500, 400, 100, 10}};
    AwbRig rig;
    EXPECT_THAT(rig.statistics(cells).frame(), Neutralise(100, 100)) << "outdoor until a mode is named";
    // The mean is weighted by pixel count: red is (90 x 100 + 10 x 400) / 100 = 130, and blue is
    // 100 in both cells.
    EXPECT_THAT(rig.mode("auto_indoor").statistics(cells).frame(), Neutralise(130, 100));
    EXPECT_THAT(rig.mode("auto_outdoor").statistics(cells).frame(), Neutralise(100, 100));
    // Comes after auto_outdoor on purpose: 130 shows that an unknown name selects the indoor set
    // and doesn't keep the previous mode.
    EXPECT_THAT(rig.mode("disco").statistics(cells).frame(), Neutralise(130, 100));
}

TEST(Awb, AFixedModeStaysNearItsLight) {
    // Each cell is one light of the rig's outdoor set, scaled by 512. For fixed_fluor1 that is
    // F11: 0.3125 x 512 = 160 and 0.1875 x 512 = 96.
    std::pair<char const*, stat_cell> const lights[] = {
        {"fixed_outdoor1", {500, 128, 128, 60}}, {"fixed_outdoor2", {500, 96, 160, 60}},
        {"fixed_indoor", {500, 192, 96, 60}},    {"fixed_fluor1", {500, 160, 96, 60}},
        {"fixed_fluor2", {500, 192, 64, 60}},
    };
    AwbRig rig;
    for (auto const& [mode, light] : lights) {
        SCOPED_TRACE(mode);
        auto const red = static_cast<float>(light.red);
        auto const blue = static_cast<float>(light.blue);
        // Red and blue offsets add up to the distance: 10 + 10 = 20 is below 0.05 x 512 = 25.6, so
        // this reading passes unchanged. The next one, 20 + 20 = 40, is cut back to 12.8 + 12.8.
        rig.mode(mode).statistics({{500, light.red + 10, light.blue - 10, 60}});
        EXPECT_THAT(rig.frame(), Neutralise(red + 10, blue - 10));
        // A distance of 0.05 is 12.8 more red and as much less blue.
        rig.statistics({{500, light.red + 20, light.blue - 20, 60}});
        EXPECT_THAT(rig.frame(), Neutralise(red + 12.8f, blue - 12.8f));
    }

    // The fixed mode outlives the reconfiguration, but with its port withdrawn it isn't named
    // again, and the frame throws.
    rig.withdraw("KIVEL_WhiteBalance").reconfigure({});
    EXPECT_THAT([&] { rig.frame(); },
                Throws<std::runtime_error>("AWB: Fixed wb mode should only have a single light source defined."));
}

TEST(Awb, ARejectedConfigurationChangesNothing) {
    // The first case breaks both sets and expects the indoor message, which pins down that the
    // indoor set is checked first.
    std::pair<Vestra::Settings, std::string> const cases[] = {
        {{{"indoor.wb_r", {0.3, 0.3}}, {"outdoor.std", {1, 1}}},
         "AWB: conf_indoor: All vectors must be of same length!"},
        {{{"outdoor.std", {1, 1}}}, "AWB: conf_outdoor: All vectors must be of same length!"},
        {{{"outdoor.weight", {1, 1, NAN, 1, 1}}}, "AWB: conf_outdoor: All values must be finite!"},
        // Finite, but the map's margin of twice a spread times its weight is not.
        {{{"outdoor.std", {1e20, 1, 1, 1, 1}}, {"outdoor.weight", {1e20, 1, 1, 1, 1}}},
         "AWB: conf_outdoor: All values must be finite!"},
        // Finite, but the map's lower end on the statistics' scale is not.
        {{{"indoor.illuminants", std::vector<std::string>{"A"}},
          {"indoor.wb_r", {0.3}},
          {"indoor.wb_b", {-1e36}},
          {"indoor.std", {0.01}},
          {"indoor.weight", {1}}},
         "AWB: conf_indoor: All values must be finite!"},
        {{{"outdoor.illuminants", std::vector<std::string>{"D65", "D55", "3000K", "F2", "F12"}}},
         "AWB: F11 must be included in outdoor config!"},
        {{{"wmap_delta", 0}}, "AWB: wmap_delta must be positive and finite!"},
        {{{"wmap_delta", NAN}}, "AWB: wmap_delta must be positive and finite!"},
    };
    // If any of this were taken over, the default gains would change: red 0.3 and blue 0.25 leave
    // green 0.45, which gives 1.5, 1, 1.8 instead of the 2, 1, 2 expected at the end.
    Vestra::Settings const other_daylight{{"outdoor.wb_r", {0.3, 0.3, 0.3, 0.3, 0.3}}};
    AwbRig rig;
    for (auto const& [fault, message] : cases) {
        auto config = other_daylight;
        config += fault;
        EXPECT_THAT([&] { rig.reconfigure(config); }, Throws<std::invalid_argument>(message));
    }
    // A finer step needs a larger map. These steps are valid numbers, so the refusal is about size
    // and has its own exception type.
    for (double step : {1e-5, 1e-30}) {
        auto config = other_daylight;
        config.set("wmap_delta", step);
        EXPECT_THROW(rig.reconfigure(config), std::length_error);
    }
    EXPECT_THAT(rig.mode("auto_outdoor").frame(), AreGains(2, 1, 2));
    EXPECT_THAT(rig.mode("manual").frame(), AreGains(2, 1, 2));
}

TEST(Awb, ALightWhoseGainsCanOverflowIsRefused) {
    // Each is finite, but a number that it gives on its way to a gain passes the largest float, 3.4e38. So wide a
    // step keeps the map small, and equal shares keep it narrow, so that nothing else refuses them.
    struct Case {
        Vestra::Settings lights;
        int red, blue;       ///< balances
        awb_gains balanced;  ///< by the daylight of the tuning that stays in force, (2, 1, 2)
    };
    Case const cases[] = {
        // 512 x 1e36 on the statistics' scale.
        {{{"outdoor.wb_r", {0.1875, 1e36, 0.375, 0.3125, 0.375}}, {"wmap_delta", 1e35}}, 50, 50, {2, 1, 2}},
        // The green share 512 - r - b of two shares of -6e35, and the gains that it gives.
        {{{"outdoor.wb_r", {0.1875, -6e35, 0.375, 0.3125, 0.375}},
          {"outdoor.wb_b", {0.3125, -6e35, 0.1875, 0.1875, 0.125}},
          {"wmap_delta", 1e35}},
         50,
         50,
         {2, 1, 2}},
        // The daylight's red gain of about 512 x 1e35 is finite, but not 8 times it.
        {{{"outdoor.wb_r", std::vector<double>(5, -1e35)}}, 100, 50, {16, 1, 2}},
        // The red gain of 1 becomes 1/8, and the green gain of 512 x 5.8e35 is divided by that.
        {{{"outdoor.wb_r", std::vector<double>(5, 5.8e35)}}, 0, 50, {1, 4, 8}},
        // The blue gain of about 1024 x 1e35, 8 times.
        {{{"outdoor.wb_r", {0.1875, -1e35, 0.375, 0.3125, 0.375}},
          {"outdoor.wb_b", {0.3125, -1e35, 0.1875, 0.1875, 0.125}},
          {"wmap_delta", 1e35}},
         50,
         100,
         {2, 1, 16}},
    };
    std::string const message = "AWB: conf_outdoor: All values must be finite!";
    for (auto const& [lights, red, blue, balanced] : cases) {
        SCOPED_TRACE(testing::Message() << red << ", " << blue);
        // The same lights are tried twice, at construction and as a change to a running block,
        // because only the second can show that the old tuning stays in force.
        EXPECT_THAT([&] { AwbRig{lights}; }, Throws<std::invalid_argument>(message));

        AwbRig rig;
        rig.mode("auto_outdoor").frame();
        EXPECT_THAT([&] { rig.reconfigure(lights); }, Throws<std::invalid_argument>(message));
        EXPECT_THAT(rig.frame(), AreGains(2, 1, 2));
        rig.mode("manual").feed("KIVEL_RedBalance", red).feed("KIVEL_BlueBalance", blue);
        // The smallest gain is brought up to 1. A red balance of 0 makes the red gain 2 / 8 = 1/4,
        // and dividing 1/4, 1, 2 by that gives 1, 4, 8.
        EXPECT_THAT(rig.frame(), AreGains(balanced.r, balanced.g, balanced.b));
        EXPECT_THAT(rig.mode("hold").frame(), AreGains(balanced.r, balanced.g, balanced.b));
        for (char const* record : {"wb_manual", "wb_hold"}) {
            EXPECT_THAT(stored(rig, record), ElementsAre(balanced.r, balanced.g, balanced.b)) << record;
        }
    }
}

// The reading lies near both the old and the new light, so it needs no cutting back: red 0.26 x
// 512 is about 133, and 5 + 10 is below 25.6. Had the estimate been lost, the gains would be the
// defaults.
TEST(Awb, AReconfigurationKeepsTheModeAndTheEstimate) {
    AwbRig rig;
    rig.mode("fixed_outdoor1").statistics({{500, 138, 118, 60}}).frame();
    rig.reconfigure({{"outdoor.wb_r", {0.1875, 0.26, 0.375, 0.3125, 0.375}}});
    EXPECT_THAT(rig.frame(), Neutralise(138, 118));
}

TEST(AwbBalance, FactorsAndBalancesConvertBothWays) {
    // Balances beyond the range count as its ends, so INT_MIN acts as 0 and 101 as 100. The curve
    // is symmetric about 50: the factors for 25 and 75 are reciprocals.
    for (auto [balance, factor] : {std::pair{INT_MIN, 0.125f}, {25, 0.5645f}, {50, 1.f}, {75, 1.7715f}, {101, 8.f}}) {
        EXPECT_NEAR(balance_to_factor(balance), factor, 1e-4) << balance;
    }
    for (auto [factor, balance] : {std::pair{2.f, 78}, {0.5f, 22}, {INFINITY, 100}, {0.f, 0}}) {
        EXPECT_EQ(factor_to_balance(factor), balance) << factor;
    }
    // Without an exact round trip, a user's balance could drift when it is worked out again from
    // gains.
    for (int balance = 0; balance <= 100; ++balance) EXPECT_EQ(factor_to_balance(balance_to_factor(balance)), balance);
}

TEST(Awb, ManualGainsFollowTheBalancesAndSurviveARestart) {
    AwbRig rig;
    EXPECT_THAT(rig.mode("manual").feed("KIVEL_RedBalance", 100).frame(), AreGains(2, 1, 2)) << "not on the first run";
    // Red is 2 x 8 = 16 and blue 2 / 8 = 1/4; dividing by the smallest gain gives 64, 4, 1.
    EXPECT_THAT(rig.feed("KIVEL_BlueBalance", 0).frame(), AreGains(64, 4, 1));

    rig.recreate();
    // These agree with the stored gains: 64 / 4 is 8 times the daylight's red of 2, and 1 / 4 is
    // an eighth of its blue.
    EXPECT_THAT(balances(rig), Pair(100, 0));
    EXPECT_THAT(rig.mode("manual").frame(), AreGains(64, 4, 1));
    // Once red is fed again, the restored blue of 0 no longer counts: 16, 1, 2 is red at 100 with
    // blue at 50.
    EXPECT_THAT(rig.feed("KIVEL_RedBalance", 100).frame(), AreGains(16, 1, 2));
}

TEST(Awb, SettingsTriggeredWithoutDataChangeNothing) {
    AwbRig rig;
    rig.mode("manual").frame();
    EXPECT_THAT(rig.feed("KIVEL_RedBalance", 100).frame(), AreGains(16, 1, 2));
    for (char const* port : {"KIVEL_RedBalance", "KIVEL_BlueBalance", "KIVEL_CoordX", "KIVEL_CoordY"}) {
        rig.withdraw(port);
        EXPECT_THAT(rig.statistics({{500, 100, 160, 60}}).frame(), AreGains(16, 1, 2)) << port;
        // Longer than the 1.5 seconds of a pick, so one started by the withdrawn port would have
        // ended and published by the next frame.
        rig.now += 2s;
        EXPECT_THAT(rig.frame(), AreGains(16, 1, 2)) << port;
        EXPECT_FALSE(rig.published("red_balance")) << port << " started a pick";
    }
    EXPECT_THAT(stored(rig, "wb_manual"), ElementsAre(16, 1, 2));
}

TEST(Awb, HeldGainsSurviveARestart) {
    AwbRig rig;
    awb_gains const measured = rig.statistics({{500, 141, 119, 60}}).frame();
    // Compared exactly, not within a tolerance: holding must not alter the gains, and neither must
    // the way through the store, as a double represents each float exactly.
    EXPECT_EQ(rig.mode("hold").statistics({{500, 100, 160, 60}}).frame(), measured);
    rig.recreate();
    rig.recreate();  // a block that never ran leaves the record alone
    EXPECT_EQ(rig.mode("hold").frame(), measured);

    // The block is no longer holding when it is destroyed, yet its latest gains must be the ones
    // that come back.
    rig.mode("auto_outdoor").statistics({{500, 100, 160, 60}}).frame();
    rig.recreate();
    EXPECT_THAT(rig.mode("hold").frame(), Neutralise(100, 160)) << "the last gains before the restart";
}

TEST(Awb, HoldsEvenWhenTheStoreFails) {
    AwbRig rig;
    rig.statistics({{500, 140, 120, 60}}).frame();
    rig.break_store();
    EXPECT_THAT(rig.mode("hold").statistics({{500, 100, 160, 60}}).frame(), Neutralise(140, 120));
    rig.destroy();
    // One pair of messages is expected for the whole test, the frame in hold and the destruction
    // together.
    EXPECT_THAT(take_log(), ElementsAre(Logged(1, "Failed to store gains.\n"),
                                        Logged(4, StartsWith("Failed to save file 'wb_hold' in pstore '"))));
}

TEST(Awb, UnusableRecordsCountAsMissing) {
    // Two wrong lengths, then a zero, a negative and a NaN. The last two are valid doubles that
    // fail as floats: 1e300 is beyond the range and 1e-300 becomes 0.
    std::vector<double> const records[] = {{3, 1},      {3, 1, 3, 1},  {3, 0, 3},     {-3, 1, 3},
                                           {3, 1, NAN}, {1e300, 1, 3}, {3, 1e-300, 3}};
    AwbRig rig;
    for (auto const& gains : records) {
        // The block must be gone before the records are written, since its destruction stores
        // gains of its own and would replace them.
        rig.destroy();
        for (char const* name : {"wb_hold", "wb_manual"}) rig.store().store(name, Vestra::Settings{{"gains", gains}});
        rig.recreate();
        EXPECT_THAT(rig.mode("hold").statistics({{500, 20, 160, 60}}).frame(), Neutralise(20, 160));
        EXPECT_THAT(take_log(), Contains(Logged(1, "Failed to retrieve stored white balance gains.\n")));
        EXPECT_THAT(rig.mode("manual").frame(), AreGains(2, 1, 2));
    }
}

TEST(AwbPick, AveragesACellForOneAndAHalfSeconds) {
    AwbRig rig;
    // A first run without settings is needed, because values present on the first run don't count
    // as changes.
    rig.frame();
    rig.feed("KIVEL_CoordX", 0).statistics({{500, 200, 50, 60}}).frame();
    rig.now += 1s;
    rig.feed("KIVEL_CoordX", 1).statistics({{500, 54, 180, 30}}).frame();  // starts anew
    rig.now += 1500ms;
    rig.frame();  // without new statistics
    EXPECT_FALSE(rig.published("red_balance"));

    rig.now += 1us;
    rig.statistics({{500, 94, 228, 10}}).frame();
    // Only the cells since the restart count, weighted by pixels: red (30 x 54 + 10 x 94) / 40 =
    // 64 and blue (30 x 180 + 10 x 228) / 40 = 192, which leaves green 256. The frame without new
    // statistics must not add the 54 again.
    EXPECT_THAT(stored(rig, "wb_manual"), ElementsAre(4, 1, 256.0f / 192));
    EXPECT_THAT(balances(rig), Pair(78, 29));
    rig.frame();
    EXPECT_FALSE(rig.published("red_balance"));
}

TEST(AwbPick, CoordinatesStayOnTheGrid) {
    struct Case {
        int x, y, rotation, cell;
    };
    // Cells are numbered by row on a grid 4 wide and 3 high, so cell 6 is column 2 of row 1.
    // Extreme coordinates end at the border, 180 degrees mirrors both axes, and 90 is logged and
    // treated as no rotation.
    Case const cases[] = {{0, 0, 0, 0},      {9999, 0, 0, 3},          {9999, 9999, 0, 11}, {3800, 3000, 0, 6},
                          {0, 7000, 180, 7}, {INT_MIN, INT_MAX, 0, 8}, {2000, 0, 90, 1}};
    std::vector<stat_cell> cells;
    // The red value tells the cells apart in the gains. With this pixel count, the product with
    // red passes 32 bits, so the weighted sums need a wider type.
    for (std::uint32_t i = 0; i < 12; ++i) cells.push_back({500, 100 + i, 128, UINT32_MAX});

    for (auto const& [x, y, rotation, cell] : cases) {
        AwbRig rig;
        rig.mode("manual").statistics(cells, stat_grid{4, 3}).frame();
        rig.feed("KIVEL_CoordX", x).feed("KIVEL_CoordY", y).feed("Rotation", rotation).frame();
        rig.now += 2s;
        EXPECT_THAT(rig.frame(), AreGains(2, 1, 2)) << "a pick leaves the gains in force alone";
        // Naming the mode again is what brings the picked gains into force.
        EXPECT_THAT(rig.mode("manual").frame(), Neutralise(static_cast<float>(100 + cell), 128)) << cell;
    }
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, HasSubstr("Sensor rotation 90 not supported."))));
}

TEST(AwbPick, EndsWithTheManualGainsWhenTheCellIsMissing) {
    // The first grid claims 12 cells but gets one, and y = 9999 points to its last row; the second
    // has no cells at all. The clock stands still, so the pick has to end in the frame that starts
    // it.
    for (stat_grid const grid : {stat_grid{4, 3}, stat_grid{0, 0}}) {
        AwbRig rig;
        rig.frame();
        rig.feed("KIVEL_RedBalance", 100).feed("KIVEL_CoordY", 9999).statistics({{500, 100, 160, 60}}, grid).frame();
        EXPECT_THAT(balances(rig), Pair(100, 50));
        EXPECT_THAT(stored(rig, "wb_manual"), ElementsAre(16, 1, 2));
    }
}

}  // namespace
