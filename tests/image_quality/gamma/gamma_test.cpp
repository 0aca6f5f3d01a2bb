/*
 * Runs the "Gamma" and "ThermalGamma" blocks and checks the register fields they publish: 17 curve
 * knots, and an offset and gain in 0x82688. The helpers feed a frame time, run the block and
 * decode the knots from the registers. Tests that reuse a rig depend on the order of their runs,
 * since the last good map, the smoothed SNR and the smoothed curve carry over.
 */
#include <algorithm>
#include <cmath>

#include "tests/support/block_rig.h"
#include "vestra/algo_helpers.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using Bins = std::vector<std::uint32_t>;

// Knot j sits in the register at 0x82690 + 4 * j, with its position in bits 0 to 11 (0..4095) and
// its value in bits 12 to 19 (0..255).
std::vector<int> knot_fields(BlockRig const& rig, int first_bit, int last_bit) {
    std::vector<int> fields;
    for (std::uint32_t j = 0; j < 17; ++j) {
        fields.push_back(static_cast<int>(rig.field("regs_out", 0x82690 + 4 * j, first_bit, last_bit).value()));
    }
    return fields;
}

std::vector<int> positions(BlockRig const& rig) { return knot_fields(rig, 0, 11); }
std::vector<int> values(BlockRig const& rig) { return knot_fields(rig, 12, 19); }

BlockRig& run_frame(BlockRig& rig, int frame = 0) { return rig.feed("frame_time_in", frame_time(frame)).run(); }

TEST(Gamma, TheIdentityMapGivesTheSrgbCurve) {
    BlockRig rig("Gamma", {{"en", 7}, {"sRGB", 1}, {"offset_offs", {0.0}}, {"offset_snrs", {0.0}}});
    std::vector<RegisterField> expected{{0x82688, 1, 0, 0, 1},     {0x82688, 1, 1, 1, 1},  {0x82688, 0, 2, 14, 1},
                                        {0x82688, 129, 15, 23, 1}, {0x82690, 0, 0, 11, 1}, {0x82690, 0, 12, 19, 1}};
    // Knots 1 to 15 are spaced evenly in the logarithm from 0.0031308, where the linear part of
    // sRGB ends, up to 1, so the power branch is enough. Knot 1 lands on 13 and 10. The exponent
    // of knot 16 is negative, hence the limit to 1.
    for (std::uint32_t j = 1; j < 17; ++j) {
        double const level = std::min(1.0, std::pow(0.0031308, (15.0 - j) / 14));
        double const srgb = 1.055 * std::pow(level, 1 / 2.4) - 0.055;
        expected.push_back({0x82690 + 4 * j, static_cast<std::uint32_t>(std::lround(level * 4095)), 0, 11, 1});
        expected.push_back({0x82690 + 4 * j, static_cast<std::uint32_t>(std::lround(srgb * 255)), 12, 19, 1});
    }
    EXPECT_EQ(run_frame(rig).registers(), expected);
}

TEST(Gamma, TheKnotsSpanWhatIsNotFlatInTheMap) {
    BlockRig rig("Gamma", {{"en", -3}, {"sRGB", 0}, {"gamma_exp", 2}});
    rig.feed("defog_map_in", defog_map{{0, 0.2f, 0.2f, 0.8f, 1}, {0, 0, 0, 0.6f, 0.6f}}).run();
    EXPECT_FALSE(rig.published("regs_out"));

    std::vector<int> const x = positions(run_frame(rig));
    std::vector<int> const y = values(rig);
    // The map is flat below 0.2 and above 0.8, which are 819 and 3276 of 4095. The first step is
    // 0.0031308 of the full scale, or 13 codes. Knots 15 and 16 share a position: the value there
    // is 255 * 0.6² = 92, then jumps to 255.
    EXPECT_THAT((std::vector{x[0], x[1], x[15], x[16]}), ElementsAre(819, 832, 3276, 3276));
    for (int j = 0; j < 16; ++j) EXPECT_NEAR(y[j], 255 * std::pow(x[j] / 4095.0 - 0.2, 2), 0.6) << j;
    EXPECT_EQ(y[16], 255);
    EXPECT_EQ(rig.field("regs_out", 0x82688, 0, 0), 0U);
}

TEST(Gamma, AMapWithoutARangeIsTheIdentityAndAMalformedOneIsIgnored) {
    BlockRig rig("Gamma");
    auto const with_map = [&](defog_map const& map) { return run_frame(rig.feed("defog_map_in", map)).registers(); };
    auto const identity = run_frame(rig).registers();
    defog_map const stretch{{0, 0.1f, 1}, {0, 0, 1}};
    auto const stretched = with_map(stretch);
    ASSERT_NE(stretched, identity);

    for (defog_map const& map : {defog_map{}, {{0, 1}, {0, 0, 1}}, {{0, NAN, 1}, {0, 0, 1}}}) {
        EXPECT_EQ(with_map(map), stretched);
    }
    defog_map const all_white{{0, 1, 1, 1, 1}, {0, 0, 0, 0, 0}};
    for (defog_map const& map : {all_white, {{0.5f}, {0.5f}}, {{-1, 1}, {0, 1}}}) {
        // Puts a different curve in force first; otherwise the identity could be left over from
        // the previous map.
        with_map(stretch);
        EXPECT_EQ(with_map(map), identity);
    }
}

TEST(Gamma, TheGainMakesUpForTheUnlimitedOffset) {
    struct {
        double offset;
        std::uint32_t offset_field, gain_field;
    } const cases[] = {{100, 100, 125}, {4095, 200, 65}, {-100, 0, 132}, {-4095, 0, 511}};
    // The gains agree with 128 * 4095 / (4095 + offset), cut to a whole number, plus 1: offset 100
    // gives 124.9 and so 125. Offset 4095 gives 65 although its field stops at 200. At -4095 the
    // divisor is 0 and the gain takes the largest nine-bit value. No SNR is fed, yet the offset
    // listed for 1000 applies.
    for (auto [offset, offset_field, gain_field] : cases) {
        BlockRig rig("Gamma", {{"offset_offs", {0, offset}}, {"offset_snrs", {0, 1000}}});
        EXPECT_EQ(run_frame(rig).field("regs_out", 0x82688, 2, 14), offset_field);
        EXPECT_EQ(rig.field("regs_out", 0x82688, 15, 23), gain_field);
    }
}

TEST(Gamma, TheOffsetFollowsTheSmoothedSnr) {
    BlockRig rig("Gamma", {{"offset_offs", {160, 0}}, {"offset_snrs", {0, 40}}});
    auto const offset_at = [&](int second) { return run_frame(rig, 30 * second).field("regs_out", 0x82688, 2, 14); };
    rig.feed("snr_at_median", 40.0f);
    offset_at(0);
    EXPECT_EQ(offset_at(1), 0U);
    // The offset is 160 - 4 * SNR. One second moves the smoothed SNR halfway from 40 to 0, so 20
    // gives 80. The NAN that follows doesn't replace the 0: smoothing goes on to 10, which gives
    // 120.
    rig.feed("snr_at_median", 0.0f).run();
    EXPECT_EQ(offset_at(2), 80U);
    rig.feed("snr_at_median", NAN);
    EXPECT_EQ(offset_at(3), 120U);
}

constexpr int kIdentityValues[] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 143, 159, 175, 191, 207, 223, 239, 255};

/// Half of the pixels in the bin that starts at `black`, and half in the one that starts at `median`.
Bins thermal_picture(int black, int median, std::size_t bin_count = 2048) {
    // Bin i + 1 starts at i / 2048, whatever the bin count: 409 means level 0.2. The count sets
    // where white lies and must be at least `median` + 2.
    Bins bins(bin_count);
    bins[black + 1] = bins[median + 1] = 500;
    return bins;
}

std::vector<int> equalize(BlockRig& rig, Bins const& bins, float blend_weight = 0) {
    return values(run_frame(rig.feed("hist_in", histogram{rig.keep(bins)}).feed("eq_blend_weight_in", blend_weight)));
}

TEST(ThermalGamma, MovesTheMedianTowardMidGreyAndKeepsTheEndsInRange) {
    // A blend weight of 0 shifts the median to 0.5; a weight of 1 stops `max_center_offset` short
    // of it, so 0.2 goes to 0.4 and 0.8 to 0.6. The whole curve shifts if black and white stay
    // within 0..1: white at 0.6 moves to 0.9. White at 0.9 would reach 1.2, so the part above the
    // median is squeezed to end at 1 instead.
    struct {
        Bins bins;
        float blend_weight;
        std::vector<float> x, y;  // the curve, before it is limited to 0..1
    } const cases[] = {
        {Bins(2048, 5), 0, {0, 1}, {0, 1}},
        {thermal_picture(102, 409), 0, {0, 0.2f, 1}, {0.3f, 0.5f, 1}},
        {thermal_picture(102, 409), 1, {0, 0.2f, 1}, {0.2f, 0.4f, 1}},
        {thermal_picture(102, 409, 1229), 0, {0, 1}, {0.3f, 1.3f}},              // white at 0.6 has room
        {thermal_picture(102, 409, 1843), 0, {0, 0.2f, 0.9f}, {0.3f, 0.5f, 1}},  // white at 0.9 has not
        {thermal_picture(819, 1638), 1, {0, 1}, {-0.2f, 0.8f}},                  // black at 0.4 has room
        {thermal_picture(0, 1638), 0, {0, 0.8f, 1}, {0, 0.5f, 0.7f}},
    };
    for (auto const& [bins, blend_weight, x, y] : cases) {
        BlockRig rig("ThermalGamma", {{"alpha_iir", 1}, {"max_center_offset", 0.1}});
        std::vector<int> const curve = equalize(rig, bins, blend_weight);
        for (int j = 0; j < 17; ++j) {
            float const expected = std::clamp(AlgoHelpers::interp(static_cast<float>(j) / 16, x, y), 0.0f, 1.0f);
            EXPECT_NEAR(curve[j], 255 * expected, 0.6) << "knot " << j << " of " << testing::PrintToString(y);
        }
    }
}

TEST(ThermalGamma, TheSmoothingOutlastsEverythingButLinearMode) {
    BlockRig rig("ThermalGamma", {{"alpha_iir", 0.5}, {"max_center_offset", 0.1}});
    Bins const dark = thermal_picture(102, 409);  // lifts the first knot by 0.3, or 76.5
    auto const in_mode = [&](char const* mode) { return equalize(rig.feed("KIVEL_AutomaticGainControl", mode), dark); };
    EXPECT_EQ(equalize(rig, dark)[0], 38);
    EXPECT_EQ(equalize(rig, dark, NAN)[0], 38);
    EXPECT_THROW(rig.reconfigure({{"alpha_iir", 1}, {"offset_snrs", "none"}}), std::runtime_error);
    rig.reconfigure({});

    EXPECT_THAT(in_mode("other"), ElementsAreArray(kIdentityValues));
    // Half of the way from 38.25 to 76.5 is 57.4. So the "other" mode left the smoothed curve
    // alone, and the alpha of 1 from the rejected configuration never took hold. After "linear"
    // the smoothing starts again at 38.
    EXPECT_EQ(in_mode("equalization")[0], 57);
    EXPECT_THAT(in_mode("linear"), ElementsAreArray(kIdentityValues));
    EXPECT_EQ(in_mode("equalization")[0], 38);
    EXPECT_THAT(positions(rig), ElementsAre(0, 256, 512, 768, 1024, 1280, 1536, 1792, 2048, 2303, 2559, 2815, 3071,
                                            3327, 3583, 3839, 4095));
}

TEST(ThermalGamma, KnotsComeFromTheFramework) {
    std::vector<float> const knots = AlgoHelpers::linspace(0, 1, 17, true);
    ASSERT_EQ(knots.size(), 17U);
    auto const fields = [&knots](float top, auto const& curve) {
        std::vector<int> rounded;
        for (float level : knots) rounded.push_back(static_cast<int>(std::lround(curve(level) * top)));
        return rounded;
    };
    auto const identity = [](float level) { return level; };

    BlockRig rig("ThermalGamma", {{"alpha_iir", 1}, {"max_center_offset", 0.1}});
    std::vector<int> const lifted = equalize(rig, thermal_picture(102, 409));  // lifts black by 0.3, the median by 0.3
    EXPECT_THAT(positions(rig), ElementsAreArray(fields(4095, identity)));
    std::vector<int> const expected = fields(255, [](float level) {
        return AlgoHelpers::interp(level, {0, 0.2f, 1}, {0.3f, 0.5f, 1});
    });
    // The picture's median lies at 409 / 2048, just under 0.2, so a rounded value may differ by
    // one.
    for (std::size_t j = 0; j < knots.size(); ++j) EXPECT_NEAR(lifted[j], expected[j], 1) << "knot " << j;

    EXPECT_THAT(equalize(rig.feed("KIVEL_AutomaticGainControl", "linear"), thermal_picture(102, 409)),
                ElementsAreArray(fields(255, identity)));
}

TEST(ThermalGamma, NeedsAHistogramAndABlendWeightWithTheFrame) {
    BlockRig rig("ThermalGamma", {{"offset_offs", {50, 0}}, {"offset_snrs", {0, 40}}});
    EXPECT_THAT(rig.inputs(),
                ElementsAre("defog_map_in:defog_map", "snr_at_median:float", "frame_time_in:frame_timestamp",
                            "eq_blend_weight_in:float", "hist_in:histogram", "KIVEL_AutomaticGainControl:string"));

    rig.feed("snr_at_median", 0.0f);
    EXPECT_FALSE(run_frame(rig.feed("hist_in", histogram{rig.keep(Bins(8, 1))})).published("regs_out"));
    EXPECT_FALSE(run_frame(rig.feed("eq_blend_weight_in", 0.0f)).published("regs_out"));
    EXPECT_FALSE(run_frame(rig.feed("hist_in", histogram{}).feed("eq_blend_weight_in", 0.0f)).published("regs_out"));

    // A kept SNR of 0 would give an offset of 50 here.
    equalize(rig, Bins(8, 1));
    EXPECT_EQ(rig.field("regs_out", 0x82688, 2, 14), 0U) << "the SNR of a skipped run was kept";
}

}  // namespace
