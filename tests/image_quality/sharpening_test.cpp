/*
 * Covers the sharpening block, which turns tuning settings and a median SNR into a full register
 * program. The SNR is interpolated through two control maps, one scaling a gain and the other
 * weighting a filter, and the results are converted to fixed point and limited to their fields.
 * The tests compare a complete program in write order, then check how invalid SNR values and lists
 * of the wrong length are logged and whether the program is still published.
 */
#include <array>
#include <cmath>

#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

/// Neighbouring fields differ, and several values lie outside their fields.
// clang-format off
Vestra::Settings const kTuning{
    {"en", 3}, {"impact", 0.5}, {"bandpass_en", 7}, {"hp_gain", {2, 1.25, 9, 0.1}},
    {"edge_weight_en", 0}, {"edge_weight_pregain", 1.5},
    {"luma_weight_en", 1}, {"luma_weight_x", {10, 100, 300}}, {"luma_weight_y", {-1, 11, 22, 33, 200}},
    {"hp_weight_en", -1}, {"hp_weight_x", {5, 50, 150}}, {"hp_weight_y", {1, 2, 3, 4, 5}},
    {"clamp_en", 1}, {"clamp_lo", 20}, {"clamp_hi", 100},
    {"hp_iir_en", 0}, {"hp_iir_converge_en", 1}, {"hp_iir_diff_offs", 128}, {"hp_iir_diff_gain", 2.55},
    {"hp_iir_min_alpha", 300},
    {"ctrl_gain_map_snr", {10, 30}}, {"ctrl_gain_map_weight", {0.5, 1}},
    {"ctrl_poi_flt_snr", {5, 25}}, {"ctrl_poi_flt_weight", {1, 0}},
};
// clang-format on

TEST(Sharpening, EveryRunPublishesTheWholeProgram) {
    // Address, first bit, last bit, value. At 20 dB the gain factor is 0.75 and the filter weight 0.25.
    // clang-format off
    std::vector<std::array<std::uint32_t, 4>> const rows{
        {0x900b0, 6, 12, 32}, {0x900b0, 13, 19, 16}, {0x900a8, 0, 7, 48}, {0x900a8, 24, 31, 40},
        {0x900a8, 16, 23, 255}, {0x900a8, 8, 15, 3}, {0x900b0, 0, 0, 1}, {0x90060, 10, 10, 0}, {0x90060, 11, 11, 1},
        {0x90060, 12, 12, 0}, {0x900a0, 0, 0, 1}, {0x900a0, 1, 7, 20}, {0x900a0, 8, 14, 64}, {0x900b0, 24, 24, 0},
        {0x900b0, 25, 25, 1}, {0x90068, 0, 6, 127}, {0x90068, 7, 18, 41}, {0x90068, 19, 27, 256}, {0x900b0, 23, 23, 1},
        {0x900b0, 1, 1, 0}, {0x900b0, 2, 2, 0}, {0x900b0, 3, 3, 0}, {0x900b0, 4, 4, 0}, {0x900b0, 5, 5, 1},
        {0x90060, 0, 9, 48}, {0x90048, 0, 7, 8}, {0x90048, 8, 15, 32}, {0x90048, 16, 23, 64}, {0x90050, 0, 6, 0},
        {0x90050, 7, 13, 0}, {0x90050, 14, 20, 32}, {0x90050, 21, 27, 64}, {0x90058, 0, 6, 64}, {0x90088, 0, 7, 10},
        {0x90088, 8, 15, 100}, {0x90088, 16, 23, 255}, {0x90090, 0, 6, 0}, {0x90090, 7, 13, 11}, {0x90090, 14, 20, 22},
        {0x90090, 21, 27, 33}, {0x90098, 0, 6, 127}, {0x90070, 0, 7, 5}, {0x90070, 8, 15, 50}, {0x90070, 16, 23, 150},
        {0x90078, 0, 6, 1}, {0x90078, 7, 13, 2}, {0x90078, 14, 20, 3}, {0x90078, 21, 27, 4}, {0x90080, 0, 6, 5},
        {0x900b0, 22, 22, 0}, {0x90030, 24, 31, 127}, {0x90030, 16, 23, 124}, {0x90030, 8, 15, 117},
        {0x90030, 0, 7, 106}, {0x90038, 0, 7, 122}, {0x90038, 8, 15, 114}, {0x90038, 16, 23, 103},
        {0x90038, 24, 31, 108}, {0x90040, 0, 7, 97}, {0x90040, 8, 15, 88}, {0x900b0, 21, 21, 0},
        {0x90018, 24, 31, 127}, {0x90018, 16, 23, 112}, {0x90018, 8, 15, 77}, {0x90018, 0, 7, 41}, {0x90020, 0, 7, 98},
        {0x90020, 8, 15, 67}, {0x90020, 16, 23, 36}, {0x90020, 24, 31, 46}, {0x90028, 0, 7, 25}, {0x90028, 8, 15, 13},
        {0x900b0, 20, 20, 0}, {0x90000, 24, 31, 127}, {0x90000, 16, 23, 77}, {0x90000, 8, 15, 17}, {0x90000, 0, 7, 1},
        {0x90008, 0, 7, 47}, {0x90008, 8, 15, 10}, {0x90008, 16, 23, 1}, {0x90008, 24, 31, 2}, {0x90010, 0, 7, 0},
        {0x90010, 8, 15, 0},
    };
    // clang-format on
    std::vector<RegisterField> expected;
    for (auto [address, first, last, value] : rows) {
        // The rows put the value last, while RegisterField takes it second. The casts are needed
        // because brace initialisation does not allow narrowing.
        expected.push_back({address, value, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(last), 1});
    }

    BlockRig rig("Sharpening", kTuning);
    // A run at 5 dB comes first so that the comparison also shows that nothing from an earlier SNR
    // remains in the program.
    rig.feed("snr_at_median", 5.f).run();
    EXPECT_THAT(rig.feed("snr_at_median", 20.f).run().registers(), ElementsAreArray(expected));
    EXPECT_FALSE(rig.withdraw("snr_at_median").run().published("regs_out"));

    rig.reconfigure({{"bandpass_en", -1}, {"impact", 1.5}});
    // The wrong type in the second setting must discard the impact of 0 as well; the field checked
    // below would otherwise be 0.
    EXPECT_ANY_THROW(rig.reconfigure({{"impact", 0}, {"ctrl_poi_flt_weight", "none"}}));
    rig.feed("snr_at_median", 20.f).run();
    // Impact has 64 steps per unit, as 0.5 gave 32 above, and 1.5 is limited to 1, which gives 64.
    EXPECT_EQ(rig.field("regs_out", 0x900b0, 6, 12), 64U);
    EXPECT_EQ(rig.field("regs_out", 0x900b0, 23, 23), 0U);
    EXPECT_EQ(rig.field("regs_out", 0x900b0, 1, 1), 1U);
    EXPECT_EQ(rig.field("regs_out", 0x900b0, 5, 5), 0U);
}

TEST(Sharpening, AnInvalidSnrIsUsedAndLoggedOnceIn256) {
    BlockRig rig("Sharpening");
    // An infinite SNR must not stop any run from publishing; just the message is limited, to one
    // in these 256 runs.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(rig.feed("snr_at_median", INFINITY).run().published("regs_out"));
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, "Invalid Median SNR: inf\n")));
}

TEST(Sharpening, WrongLengthsAreLoggedAndOnlyAMissingFieldStopsTheProgram) {
    struct Case {
        char const* key;
        std::size_t length;
        char const* message;
        bool publishes;
    };
    for (auto [key, length, message, publishes] : {
             // A list that is too short leaves a register field without a value, so nothing is
             // published. A surplus gain is ignored, and control maps of unequal length still
             // allow a program; both are logged.
             Case{"hp_gain", 3, "hp_gain size: 3 != 4\n", false},
             {"hp_gain", 5, "hp_gain size: 5 != 4\n", true},
             {"luma_weight_x", 2, "luma_weight_x size: 2 != 3\n", false},
             {"luma_weight_y", 4, "luma_weight_y size: 4 != 5\n", false},
             {"hp_weight_x", 0, "hp_weight_x size: 0 != 3\n", false},
             {"hp_weight_y", 4, "hp_weight_y size: 4 != 5\n", false},
             {"ctrl_gain_map_snr", 1, "ctrl_gain_map_snr size: 1 != ctrl_gain_map_weight size: 2\n", true},
             {"ctrl_poi_flt_weight", 0, "ctrl_poi_flt_snr size: 2 != ctrl_poi_flt_weight size: 0\n", true},
         }) {
        BlockRig rig("Sharpening", kTuning);
        // Replaces one list and keeps the rest of kTuning, so the single expected message can come
        // from that key alone.
        rig.reconfigure({{key, std::vector<double>(length, 1)}});
        EXPECT_EQ(rig.feed("snr_at_median", 20.f).run().published("regs_out"), publishes) << key;
        EXPECT_THAT(take_log(), ElementsAre(Logged(2, message)));
    }
}

}  // namespace
