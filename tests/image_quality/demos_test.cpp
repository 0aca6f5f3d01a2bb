#include <cmath>

#include "tests/support/block_rig.h"

namespace {

using Knots = std::vector<std::uint32_t>;
using testing::ElementsAre;

/// Point i lies at level `first_level` + 100 i.
snr_curve noise_curve(std::vector<float> noise, float first_level = 0) {
    snr_curve curve{.temporal = std::move(noise)};
    for (std::size_t i = 0; i < curve.temporal.size(); ++i) curve.signal.push_back(first_level + 100 * float(i));
    return curve;
}

snr_rgb flat_noise(std::size_t points) {
    snr_curve const curve = noise_curve(std::vector(points, 10.0f));
    return {curve, curve, curve};
}

Knots bank(BlockRig const& rig, std::uint32_t address) {
    Knots knots;
    for (std::uint32_t i = 0; i < 13; ++i) knots.push_back(rig.field("regs_out", address + 4 * i, 0, 10).value());
    return knots;
}

TEST(Demos, TheRegisterListHasItsRecordsInOrder) {
    BlockRig rig("Demos", {{"feature_op_snr_map", {10, 30}},
                           {"feature_op_min_map", {1, 0}},
                           {"feature_op_noise_gain_map", {4, 2}},
                           {"bw_mode_en", 3},
                           {"edge_ratio_lo", 1.5},
                           {"edge_ratio_hi", 8},
                           {"feature_op_en", -1},
                           {"feature_op_scale_lo", 2},
                           {"feature_op_scale_hi", 2.5},
                           {"feature_op_sigma_sel", 9}});
    snr_rgb const curves{noise_curve(std::vector(13, 1.5f), 0.5f), noise_curve(std::vector(13, 2.0f), 2),
                         noise_curve(std::vector(13, 3.0f), 3)};

    std::vector<RegisterField> expected{{0x8c000, 1, 3, 3, 0},  {0x8c010, 384, 0, 10, 0},   {0x8c010, 2047, 11, 21, 0},
                                        {0x8c008, 0, 0, 0, 0},  {0x8c008, 31, 1, 5, 0},     {0x8c008, 40, 6, 12, 0},
                                        {0x8c000, 5, 0, 2, 0},  {0x8c000, 2047, 20, 30, 0}, {0x8c000, 64, 4, 12, 0},
                                        {0x8c000, 0, 13, 19, 0}};
    for (std::uint32_t i = 0; i < 13; ++i) {
        for (auto [address, value] : {std::pair{0x8c028U, 100 * i + 1},
                                      {0x8c160, 5},
                                      {0x8c090, 100 * i + 2},
                                      {0x8c1c8, 6},
                                      {0x8c0f8, 100 * i + 3},
                                      {0x8c230, 9}}) {
            expected.push_back({address + 4 * i, value, 0, 10, 0});
        }
    }
    expected.push_back({0x8c008, 128, 23, 30, 0});
    EXPECT_EQ(rig.feed("snr_at_median", 20.0f).feed("snr_in", curves).run().registers(), expected);
    EXPECT_NE(Vestra::FrameworkAccess::find_block(debug_data(), "block"), nullptr);
}

TEST(Demos, EachColourLosesThePointsThatAddLeast) {
    BlockRig rig("Demos",
                 {{"feature_op_snr_map", {0}}, {"feature_op_min_map", {0}}, {"feature_op_noise_gain_map", {1}}});
    snr_rgb const curves{// Once 11 is gone, the step to 13.5 is larger than that from 20 to 23.
                         noise_curve({10, 11, 13.5f, 20, 23, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}),
                         noise_curve({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 119, 118}),
                         noise_curve(std::vector(15, 5.0f))};
    rig.feed("snr_at_median", 20.0f).feed("snr_in", curves).run();
    EXPECT_EQ(bank(rig, 0x8c028), (Knots{0, 200, 300, 500, 600, 700, 800, 900, 1000, 1100, 1200, 1300, 1400}));
    EXPECT_EQ(bank(rig, 0x8c160), (Knots{10, 14, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}));
    EXPECT_EQ(bank(rig, 0x8c090), (Knots{0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200}));
    EXPECT_EQ(bank(rig, 0x8c0f8), (Knots{0, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 1300, 1400}));
}

TEST(Demos, LevelsAndNoiseStayInTheirFields) {
    snr_rgb curves = flat_noise(13);
    curves.g.signal.front() = -5;
    curves.g.signal.back() = 4031;
    curves.g.temporal.front() = NAN;
    curves.g.temporal.back() = 3000;
    BlockRig rig("Demos");
    rig.feed("snr_at_median", NAN).feed("snr_in", curves).run();
    for (std::uint32_t address : {0x8c090, 0x8c1c8}) {
        EXPECT_EQ(bank(rig, address).front(), 0U);
        EXPECT_EQ(bank(rig, address).back(), 2047U);
    }
}

TEST(Demos, MapsAreLimitedAndUsedEvenWhenTheirLengthsDiffer) {
    BlockRig rig("Demos", {{"feature_op_snr_map", {0, 150}},
                           {"feature_op_min_map", {-1, 0.4, 1}},
                           {"feature_op_noise_gain_map", {0.5, 3}}});
    EXPECT_THAT(take_log(),
                ElementsAre(Logged(1, "Missmatch in feature_op_  snr_map, min_map and noise_gain_map lengths.\n")));
    EXPECT_THROW(rig.reconfigure({{"feature_op_noise_gain_map", {9, 9}}, {"feature_op_sigma_sel", "none"}}),
                 std::runtime_error);

    rig.feed("snr_at_median", 50.0f).feed("snr_in", flat_noise(13)).run();
    EXPECT_EQ(bank(rig, 0x8c160), Knots(13, 20));
    EXPECT_EQ(rig.field("regs_out", 0x8c008, 23, 30), 51U);
}

TEST(Demos, MissingOrMalformedCurvesLeaveTheLastListAlone) {
    BlockRig rig("Demos");
    EXPECT_FALSE(rig.feed("snr_in", flat_noise(32)).run().published("regs_out"));
    auto const last_list = rig.feed("snr_at_median", 20.0f).run().registers();

    snr_rgb short_noise = flat_noise(14);
    short_noise.g.temporal.pop_back();
    snr_rgb unequal_colours = flat_noise(14);
    unequal_colours.b = flat_noise(15).b;
    for (snr_rgb const& curves : {snr_rgb{}, flat_noise(12), short_noise, unequal_colours}) {
        EXPECT_FALSE(rig.feed("snr_in", curves).run().published("regs_out"));
    }
    EXPECT_FALSE(rig.withdraw("snr_in").run().published("regs_out"));
    EXPECT_EQ(rig.registers(), last_list);
}

}  // namespace
