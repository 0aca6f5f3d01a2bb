/*
 * Runs the NoiseFilter block with a fixed tuning and synthetic noise curves and compares its
 * register lists with lists built by hand. An expected list is joined from groups of rows: static
 * fields for the first counted run, fields shared by the exposures, fields that depend on one
 * exposure's noise, and merge fields when there are two. Order counts in the full comparisons, so
 * the groups must be joined in the order in which the block writes them. Other tests pick single
 * fields out of the list. The block keeps state from run to run, such as latched strengths, scales
 * and a run counter, so many tests depend on their sequence of frames.
 */
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "tests/support/block_rig.h"
#include "vestra/algo_helpers.h"

namespace {

using Config = Vestra::Settings;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;

/// The comments give the values at 20 dB.
// clang-format off
Config const kTuning{
    {"nbr_exposures", 1}, {"nbr_fir_high_res", 4}, {"nbr_fir_low_res", 2}, {"max_total_noise_shift", 3},
    {"tnf_min_alpha", 0.25}, {"tnf_converge_en", 7}, {"tnf_fir_s1_disable", 0}, {"tnf_fir_s2_disable", 0},
    {"tnf_scales_snr", {0, 30}}, {"iir_s1_scale", {2, 3}}, {"fir_s2_scale", {4, 3}}, {"iir_s2_scale", {2, 1}},
    // kernel 2.2, bias 0.5, sensitivity 2
    {"iir_s1_snr", {10, 30}}, {"iir_s1_ssd_gaussian", {2, 2.4}}, {"iir_s1_bias", {0.25, 0.75}}, {"iir_s1_sens", {1, 3}},
    // 1, 0.12, 3
    {"iir_s2_snr", {20, 30}}, {"iir_s2_ssd_gaussian", {1, 9}}, {"iir_s2_bias", {0.12, 1}}, {"iir_s2_sens", {3, 1}},
    // 0.8, 0.5
    {"fir_s1_snr", {0, 20}}, {"fir_s1_bias", {0.1, 0.8}}, {"fir_s1_sens", {2, 0.5}},
    // 2, 0.25, 4
    {"fir_s2_snr", {15, 35}}, {"fir_s2_ssd_gaussian", {3, -1}}, {"fir_s2_bias", {0.125, 0.625}},
    {"fir_s2_sens", {3, 7}},
    {"iir_s2_weight_snr", {0, 80}}, {"iir_s2_weight", {0, 1}}, {"iir_s2_break_point", 0.5},  // 0.25
    {"fir_s2_edge_mask_en", 2}, {"fir_s2_edge_mask_bias", 1.5}, {"fir_s2_edge_mask_sens", 0.4},
    {"merge_long_thr_hi", 0.9}, {"merge_short_thr_lo", 0.7},
    {"debug_fir_image_order_en", false}, {"debug_fir_disable_nbr", -1}, {"debug_scale_change_en", false},
    {"pnf_en", 5}, {"pnf_fpn_factor", 2}, {"pnf_snp_snr_on", 10}, {"pnf_snp_snr_off", 15}, {"pnf_snp_hp_corr", 0.6},
    {"pnf_impact_y_snr", {0, 40}}, {"pnf_impact_y_w", {1, 0}},    // 0.5
    {"pnf_impact_c_snr", {0, 20}}, {"pnf_impact_c_w", {1, 1.5}},  // 1.5
    {"pnf_sigma_gain_luma_x", {0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1}},
    {"pnf_sigma_gain_luma_y", {1, 2, 3, 4, 9, 8, 7, 6, 5}},
    {"pnf_sigma_gain_snr_x", {0, 5, 10, 15, 20, 25, 30, 35, 40}}, {"pnf_sigma_gain_snr_y", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"pnf_diff_sigma_snr", {10, 30}}, {"pnf_diff_sigma_scale0", {0, 2}}, {"pnf_diff_sigma_scale1", {1, 3}},
    {"pnf_diff_sigma_scale2", {2, 4}}, {"pnf_diff_sigma_scale3", {6, 8}},  // 1, 2, 3, 7
    {"bnf_en", 0}, {"bnf_fpn_factor", 8}, {"bnf_tnf_sigma_factor", 0.2},
    {"bnf_impact_y_snr", {10, 30}}, {"bnf_impact_y_w", {0.5, 1}},    // 0.75
    {"bnf_impact_c_snr", {20, 30}}, {"bnf_impact_c_w", {0.125, 1}},  // 0.125
    {"bnf_diff_sigma_snr", {0, 80}}, {"bnf_diff_sigma_scale0", {1, 3}}, {"bnf_diff_sigma_scale1", {2, 4}},
    {"bnf_diff_sigma_scale2", {3, 5}}, {"bnf_diff_sigma_scale3", {4, 6}},  // 1.5, 2.5, 3.5, 4.5
};
// clang-format on

/// The largest noise is 340, and the first colour ends at 1000.
snr_rgb const kCurves{
    {{0, 2048}, {0, 128}, {20, 100}}, {{0, 1024}, {0, 32}, {10, 60}}, {{5, 1000}, {10, 10}, {40, 340}}};

/// Beside `kCurves` as the long exposure, the two 5000s are capped to 400 and 340.
snr_rgb const kShortCurves{
    {{0, 2048}, {0, 128}, {5000, 400}}, {{0, 1024}, {0, 32}, {5000, 240}}, {{5, 1000}, {10, 10}, {160, 1360}}};

// Rig for the filter with the tuning above and the curves of the first exposure already fed. A
// test with two exposures must feed snr1_in itself, or nothing is published.
struct Filter : BlockRig {
    // The overrides go into a copy of the tuning, so one test cannot affect the next.
    explicit Filter(Config const& overrides = {}) : BlockRig("NoiseFilter", Config(kTuning) += overrides) {
        feed("snr0_in", kCurves);
    }

    // Feeds the SNR and runs once. The default of 20 dB is the one for which the expected rows are
    // worked out. It returns the base class, so values() cannot be chained after it.
    BlockRig& frame(float snr = 20) { return feed("snr_at_median", snr).run(); }

    /// Every value that the first list holds for these bits.
    std::vector<std::uint32_t> values(std::uint32_t address, int first, int last) const {
        // Values keep the order of the list, and a field written twice gives two entries. Tests
        // rely on this: {257, 0} is a weight that is set and then cleared, and an empty result is
        // a field that was not written.
        std::vector<std::uint32_t> found;
        for (RegisterField const& record : registers("regs0_out")) {
            if (record.address == address && record.first_bit == first && record.last_bit == last) {
                found.push_back(record.value);
            }
        }
        return found;
    }
};

/// Address, first bit, last bit, value.
using Row = std::array<std::int64_t, 4>;
using Rows = std::vector<Row>;

void append(Rows& rows, Rows const& more) { rows.insert(rows.end(), more.begin(), more.end()); }

// Joins the groups in the order given and sets the fifth member of each record to 1. The rows hold
// 64-bit numbers, so 0xffffffff can stand beside small ints and becomes a 32-bit value here.
std::vector<RegisterField> records(std::initializer_list<Rows> groups) {
    std::vector<RegisterField> list;
    for (Rows const& rows : groups) {
        for (auto [address, first, last, value] : rows) {
            list.push_back({static_cast<std::uint32_t>(address), static_cast<std::uint32_t>(value),
                            static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(last), 1});
        }
    }
    return list;
}

// clang-format off
Rows static_rows() {
    // These are expected in the first counted run alone. The value 0xffffffff is wider than its
    // field of three bits: the list is compared as written, before anything is cut to the field.
    return {
        {0x88010, 2, 11, 32}, {0x88010, 12, 21, 64}, {0x88008, 0, 10, 1024}, {0x88008, 11, 21, 1024},
        {0x88118, 0, 0, 1}, {0x88118, 1, 1, 1}, {0x88118, 2, 9, 255}, {0x88048, 0, 11, 0}, {0x88660, 0, 0, 1},
        {0x88668, 25, 25, 1}, {0x88660, 1, 1, 0}, {0x88660, 4, 6, 0xffffffff}, {0x88660, 7, 9, 1}, {0x88668, 0, 4, 16},
        {0x88668, 5, 9, 14}, {0x88668, 10, 14, 10}, {0x88668, 15, 19, 6}, {0x88668, 20, 24, 3}, {0x88158, 0, 0, 1},
        {0x88158, 1, 1, 1}, {0x88158, 2, 9, 255}, {0x88188, 0, 0, 1}, {0x88188, 1, 1, 1}, {0x88188, 2, 9, 255},
        {0x881b0, 0, 0, 1}, {0x881b0, 1, 1, 1}, {0x881b0, 2, 9, 255}, {0x881b0, 26, 26, 1}, {0x86020, 3, 3, 1},
        {0x86020, 31, 31, 1}, {0x86020, 8, 12, 16}, {0x863a8, 0, 0, 1}, {0x88670, 25, 25, 0}, {0x88670, 5, 5, 0},
        {0x88678, 0, 1, 0}, {0x88670, 16, 24, 128}, {0x88678, 2, 3, 0}, {0x88678, 4, 5, 0}, {0x88678, 6, 7, 0},
        {0x88678, 8, 9, 0}, {0x88678, 10, 11, 0}, {0x88678, 12, 13, 0}, {0x88678, 14, 15, 0}, {0x88678, 16, 17, 0},
    };
}

Rows shared_rows() {
    Rows rows{{0x88010, 1, 1, 1}, {0x88030, 16, 27, 0}, {0x88030, 0, 11, 257}, {0x86028, 12, 12, 0},
              {0x86020, 0, 0, 1}};
    // The nine nodes of pnf_sigma_gain_snr in 16ths: node 1 is 5 dB with gain 2, which gives 80
    // and 32.
    for (int i = 0; i < 9; ++i) append(rows, {{0x86210 + 4 * i, 0, 11, 80 * i}, {0x86210 + 4 * i, 16, 23, 16 * i + 16}});

    // Three weights for each of three kernels. With the second and third counted twice, a kernel
    // adds up to 128: 32 + 2 x 28 + 2 x 20, 100 + 2 x 14 + 0 and 52 + 2 x 31 + 2 x 7.
    append(rows, {{0x88178, 0, 7, 32}, {0x88178, 8, 15, 28}, {0x88178, 16, 23, 20},
                  {0x88148, 0, 7, 100}, {0x88148, 8, 15, 14}, {0x88148, 16, 23, 0},
                  {0x881d0, 0, 7, 52}, {0x881d0, 8, 15, 31}, {0x881d0, 16, 23, 7}});
    // The same weights again, each written to two bytes of one register. The walk takes the first
    // weight for four addresses, then the second, then the third, and the pairs must stay in that
    // order.
    for (auto [address, weight] : {std::pair{0x88160, 32}, {0x88120, 100}, {0x88190, 32}, {0x881b8, 52},
                                   {0x88164, 28}, {0x88124, 14}, {0x88194, 28}, {0x881bc, 31},
                                   {0x88168, 20}, {0x88128, 0}, {0x88198, 20}, {0x881c0, 7}}) {
        append(rows, {{address, 0, 7, weight}, {address, 8, 15, weight}});
    }

    append(rows, {{0x88048, 16, 27, 318}, {0x88048, 0, 11, 191},  // 0.75 x 255, with and without 0.25 x 508
                  {0x88098, 26, 26, 0}, {0x88090, 31, 31, 1},
                  {0x88090, 13, 25, 3072}, {0x880a8, 13, 25, 0}, {0x880b8, 13, 25, 3072}, {0x880a8, 0, 12, 0},
                  {0x88090, 0, 12, 3072}, {0x880b0, 13, 25, 0}, {0x880b8, 0, 12, 3072}, {0x880b0, 0, 12, 0}});
    for (int i = 0; i < 8; ++i) append(rows, {{0x88050 + 4 * i, 0, 11, 257}, {0x88050 + 4 * i, 16, 27, 0}});

    // The fixed-pattern noise is x / 16 in red, x / 32 up to 1024 in green, and 10 in blue.
    for (int i = 0; i < 16; ++i) {
        // Adding 7 before dividing by 15 rounds to the nearest integer: for i = 1, 2054 / 15 gives
        // 136, for 136.47.
        int const x = (2047 * i + 7) / 15;
        // The green curve ends at 1024, and higher levels keep the noise found there. With
        // pnf_fpn_factor 2 the noise x / 32 becomes x / 16, and with bnf_fpn_factor 8 it becomes x
        // / 4. Red becomes x / 8 and would pass the eight bits of its field, so it stops at 255.
        int const green = std::min(x, 1024);
        append(rows, {{0x86030 + 4 * i, 0, 10, x}, {0x860b0 + 4 * i, 0, 10, x}, {0x86130 + 4 * i, 0, 10, x},
                      {0x86030 + 4 * i, 16, 23, std::min((x + 4) / 8, 255)},
                      {0x860b0 + 4 * i, 16, 23, (green + 8) / 16}, {0x86130 + 4 * i, 16, 23, 20},
                      {0x86258 + 4 * i, 0, 10, x}, {0x86258 + 4 * i, 16, 26, (green + 2) / 4}});
    }

    // Weights in 64ths and their complements: 0.75 gives 48 and 16, 0.125 gives 8 and 56, and 0.5
    // gives 32. The chroma weight 1.5 is held at 1, which is 64. The pnf scales 1, 2, 3 and 7 are
    // multiplied by 40, so the last one, 280, stops at 255; the bnf scales are multiplied by 8.
    append(rows, {{0x862f0, 0, 6, 16}, {0x862f0, 7, 13, 48}, {0x862f8, 0, 6, 56}, {0x862f8, 7, 13, 8},
                  {0x86020, 16, 22, 32}, {0x86020, 24, 30, 64},
                  {0x861b0, 24, 31, 255}, {0x861b0, 16, 23, 120}, {0x861b0, 8, 15, 80}, {0x861b0, 0, 7, 40},
                  {0x86020, 1, 1, 0}, {0x86020, 4, 7, 5},
                  {0x862d8, 24, 31, 36}, {0x862d8, 16, 23, 28}, {0x862d8, 8, 15, 20}, {0x862d8, 0, 7, 12}});
    return rows;
}
// clang-format on

Rows stage_rows(int address, int bias, int sens) {
    // Bias and sensitivity are each written twice, to the lower and the upper half of the
    // register.
    return {{address, 0, 7, bias}, {address, 16, 23, bias}, {address, 8, 15, sens}, {address, 24, 31, sens}};
}

/// Two levels of red, of green and of blue.
using Table = std::array<int, 6>;

// Colours are 0x80 apart and levels 4 apart, so entry 3, the second green level, sits at bank +
// 0x84. The red level 2048 does not fit eleven bits and is written as 2047.
Rows table_rows(int bank, Table const& noise) {
    Table const signal{0, 2047, 0, 1024, 5, 1000};
    Rows rows;
    for (int i = 0; i < 6; ++i) {
        int const address = bank + i / 2 * 0x80 + i % 2 * 4;
        append(rows, {{address, 0, 10, signal[i]}, {address, 16, 23, noise[i]}});
    }
    return rows;
}

// The values that differ between the two sets of curves. What is equal for both is written
// directly in exposure_rows.
struct ExposureValues {
    int extra_shift;
    Table s1_table;
    int pnf_exponent, bnf_exponent, bnf_mantissa;
    int fir_bias, fir_sens;
    Table fir_table;
    int edge_bias;
    int iir_bias, iir_sens;
    Table iir_table;
};

/// For both sets of curves the common shift is 1 and the first scale sees a noise of 85. Its IIR stage quantizes to
/// 15 and 17 at scale 8.5 and its FIR stage to 63.75 and 1.6 at scale 3.2, which makes the rate sqrt(3.2) / 2.
Rows exposure_rows(ExposureValues const& v) {
    // Both first stages use the smaller scale, 3.2. The IIR stage gets 255 x 0.5 / 3.2 = 39.8 and
    // 2 x 3.2 = 6.4, stored as 40 and 6; the FIR stage gets 63.75 and 1.6, stored as 64 and 2.
    Rows rows = stage_rows(0x88180, 40, 6);
    append(rows, stage_rows(0x881a8, 64, 2));
    rows.push_back({0x880c8, 0, 2, 1 + v.extra_shift});
    append(rows, table_rows(0x881e0, v.s1_table));

    rows.push_back({0x86020, 13, 15, v.pnf_exponent});
    // The nodes at multiples of an eighth, scaled to 2047 and rounded: 0.625 gives 1279.4.
    std::array const lumas{0, 256, 512, 768, 1024, 1279, 1535, 1791, 2047};
    std::array const gains{18, 36, 54, 72, 161, 143, 125, 107, 89};  // 16 / rate each
    for (int i = 0; i < 9; ++i) append(rows, {{0x861c8 + 4 * i, 0, 10, lumas[i]}, {0x861c8 + 4 * i, 16, 23, gains[i]}});
    // The factor is mantissa / 128 x 2^exponent. A bnf_tnf_sigma_factor of 0.2 divided by the rate
    // 0.894 is 0.224, or 57 / 128 / 2. For curves four times as noisy it is four times that, 114 /
    // 128.
    append(rows, {{0x863a8, 1, 3, v.bnf_exponent}, {0x863a8, 4, 12, v.bnf_mantissa}});

    // For the quiet curves the scale of this stage is 32: 255 x 0.25 / 32 = 2 and 4 x 32 = 128. A
    // smaller scale raises the bias and lowers the sensitivity, as the noisy values 28 and 9 show.
    append(rows, stage_rows(0x881d8, v.fir_bias, v.fir_sens));
    rows.push_back({0x880c8, 3, 5, 1});
    append(rows, table_rows(0x88360, v.fir_table));
    append(rows, {{0x881b0, 18, 25, v.edge_bias}, {0x881b0, 10, 17, 102}});

    append(rows, stage_rows(0x88150, v.iir_bias, v.iir_sens));
    rows.push_back({0x880c8, 6, 8, 1});
    append(rows, table_rows(0x884e0, v.iir_table));
    rows.push_back({0x88090, 27, 30, v.extra_shift});
    return rows;
}

// clang-format off
/// For `kCurves`. The tables hold the noise times 0.4472, 0.7057 and 0.6915.
constexpr ExposureValues kQuiet{0, {9, 45, 4, 27, 18, 152}, 1, -1, 57,
                                2, 128, {14, 71, 7, 42, 28, 240}, 136,
                                4, 23, {14, 69, 7, 41, 28, 235}};

/// For `kShortCurves`, four times as noisy. The factors are 0.1118, 0.1875 and 0.0866.
constexpr ExposureValues kNoisy{2, {45, 45, 38, 27, 18, 152}, 3, 0, 114,
                                28, 9, {75, 75, 64, 45, 30, 255}, 255,
                                255, 0, {35, 35, 29, 21, 14, 118}};
// clang-format on

Rows merge_rows(int limit, int is_long, std::array<int, 8> const& images) {
    // Three of these registers also get zeros from the static rows, so in the first run the merge
    // rows have to come later in the list.
    Rows rows{{0x88670, 0, 0, 1},
              {0x886a0, 16, 26, limit},
              {0x88670, 25, 25, is_long},
              {0x88670, 5, 5, is_long},
              {0x88678, 0, 1, is_long}};
    for (int i = 0; i < 8; ++i) rows.push_back({0x88678, 2 + 2 * i, 3 + 2 * i, images[i]});
    return rows;
}

TEST(NoiseFilter, ProgramsOneExposureAndSendsTheStaticFieldsOnce) {
    Filter filter;
    EXPECT_THAT(filter.frame().registers("regs0_out"),
                ElementsAreArray(records({static_rows(), shared_rows(), exposure_rows(kQuiet)})));
    // Configuring again does not bring the static fields back; they belong to the first run, not
    // to a configuration.
    filter.reconfigure({});
    EXPECT_THAT(filter.frame().registers("regs0_out"),
                ElementsAreArray(records({shared_rows(), exposure_rows(kQuiet)})));
    EXPECT_THAT(take_log(), IsEmpty());
}

// The levels at which the fixed-pattern noise is tabulated are the framework's even spacing, rounded by it.
TEST(NoiseFilter, FpnLevelsComeFromTheFramework) {
    Filter filter;
    filter.frame();
    std::vector<std::uint32_t> levels;
    std::vector<std::uint32_t> red;  // a 16th of the level, with the factor 2
    for (float level : AlgoHelpers::round_vec(AlgoHelpers::linspace(0, 2047, 16, true))) {
        levels.push_back(static_cast<std::uint32_t>(level));
        red.push_back(static_cast<std::uint32_t>(std::min(std::lround(level / 8), 255L)));
    }
    ASSERT_EQ(levels.size(), 16U);
    // Collects one field over 16 successive registers. A missing or repeated record changes the
    // length, so it fails the comparison too.
    auto const bank = [&filter](std::uint32_t address, int first, int last) {
        std::vector<std::uint32_t> values;
        for (std::uint32_t k = 0; k < 16; ++k) {
            std::vector<std::uint32_t> const found = filter.values(address + 4 * k, first, last);
            values.insert(values.end(), found.begin(), found.end());
        }
        return values;
    };
    for (std::uint32_t address : {0x86030, 0x860b0, 0x86130, 0x86258}) EXPECT_EQ(bank(address, 0, 10), levels);
    EXPECT_EQ(bank(0x86030, 16, 23), red);
}

TEST(NoiseFilter, ProgramsTwoExposures) {
    Filter filter({{"nbr_exposures", 2}});
    EXPECT_THAT(filter.inputs(),
                ElementsAre("snr_at_median:float", "KIVEL_SNF:int", "KIVEL_TNF:int", "discard_short_in:bool",
                            "rotation:int", "snr0_in:snr_rgb", "snr1_in:snr_rgb"));
    EXPECT_THAT(filter.outputs(),
                ElementsAre("sequence_tnf_out:sequence_tnf", "regs0_out:pxu_reglist", "regs1_out:pxu_reglist"));

    // Only the fixed-pattern noise of the first exposure is programmed, so changing that of the
    // long one must leave the expected rows as they are.
    snr_rgb long_curves = kCurves;
    long_curves.g.fpn = {99, 99};  // not used
    filter.feed("snr0_in", kShortCurves).feed("snr1_in", long_curves);

    // The brightest level common to the long curves is 1000, where blue ends. The short exposure
    // starts at 0.7 x 1000 and the long one stops at 0.9 x 1000.
    Rows const short_range{{0x88680, 0, 10, 700}, {0x88680, 16, 26, 2047}};
    Rows const long_range{{0x88684, 0, 10, 0}, {0x88684, 16, 26, 900}};
    // The first pass expects the static rows and the second pass an empty group in their place.
    for (Rows const& once : {static_rows(), Rows{}}) {
        filter.frame();
        // The two lists order their ranges differently: the first has both after its merge rows,
        // while the second has the short range before its exposure rows and the long range at the
        // end.
        EXPECT_THAT(
            filter.registers("regs0_out"),
            ElementsAreArray(records({once, shared_rows(), exposure_rows(kNoisy),
                                      merge_rows(2047, 0, {1, 0, 1, 0, 1, 0, 0, 0}), short_range, long_range})));
        EXPECT_THAT(filter.registers("regs1_out"),
                    ElementsAreArray(records({once, shared_rows(), short_range, exposure_rows(kQuiet),
                                              merge_rows(900, 1, {0, 1, 0, 1, 0, 1, 0, 0}), long_range})));
    }
    // The debug values are the curves as they were fed, with the 5000s not capped.
    EXPECT_EQ(debug_value<std::vector<float>>("tnf_noise_r"), kShortCurves.r.temporal);
    EXPECT_EQ(debug_value<std::vector<float>>("tnf_signal_g"), kShortCurves.g.signal);
    EXPECT_EQ(debug_value<std::vector<float>>("tnf_noise_long_b"), kCurves.b.temporal);
}

TEST(NoiseFilter, AShortExposureThatIsNotInUseIsNotCapped) {
    struct Case {
        bool discard;
        float long_level;
        std::uint32_t merge, handover, lo, hi, extra_shift;  // 4 for the uncapped 5000 against 340
    };
    // Level 2046.4 rounds to 2046, so the long exposure is short of full range and the two are
    // merged, with limits 0.7 and 0.9 times that level. Level 2046.5 rounds to 2047 and ends the
    // merge. A discarded short exposure leaves the merge bit set, but there is no handover and
    // both limits go to 2047.
    for (Case const& c : {Case{false, 2046.4f, 1, 1, 1432, 1842, 0},
                          {false, 2046.5f, 0, 1, 1433, 1842, 4},
                          {true, 1000, 1, 0, 2047, 2047, 4},
                          {true, 2047, 1, 0, 2047, 2047, 4}}) {
        SCOPED_TRACE(c.long_level);
        // The shift limit is raised because the uncapped case needs 1 + 4 = 5, which is above the
        // 3 of the tuning: 5000 / 340 = 14.7 takes four doublings.
        Filter filter({{"nbr_exposures", 2}, {"max_total_noise_shift", 7}});
        snr_curve const long_curve{{0, c.long_level}, {1, 1}, {10, 340}};
        filter.feed("snr0_in", kShortCurves).feed("snr1_in", snr_rgb{long_curve, long_curve, long_curve});
        // No SNR has been fed yet in this run; the frame that follows supplies it and gives the
        // lists that are checked.
        filter.feed("discard_short_in", c.discard).run();
        filter.frame();
        EXPECT_EQ(filter.field("regs0_out", 0x88670, 0, 0), c.merge);
        EXPECT_EQ(filter.field("regs1_out", 0x88670, 25, 25), c.handover);
        EXPECT_EQ(filter.field("regs1_out", 0x88680, 0, 10), c.lo);
        EXPECT_EQ(filter.field("regs0_out", 0x88684, 16, 26), c.hi);
        EXPECT_EQ(filter.field("regs0_out", 0x88090, 27, 30), c.extra_shift);
    }
}

TEST(NoiseFilter, StrengthsAreLatchedEvenWhenTheSnrIsUnusable) {
    Filter filter;
    // These strengths are percentages. They arrive with an SNR of NaN or infinity, which publishes
    // nothing, yet they must be in force later, even after KIVEL_TNF is withdrawn.
    filter.feed("KIVEL_TNF", 50).feed("KIVEL_SNF", 25);
    for (float snr : {NAN, INFINITY}) EXPECT_FALSE(filter.frame(snr).published("regs0_out"));
    EXPECT_FALSE(filter.withdraw("snr_at_median").withdraw("KIVEL_TNF").run().published("regs0_out"));

    filter.frame();
    // Half of 3072 is 1536 and half of 257 rounds up to 129. A quarter of 48 is 12 and a quarter
    // of 32 is 8.
    EXPECT_THAT(filter.values(0x88090, 0, 12), ElementsAre(1536));
    EXPECT_THAT(filter.values(0x88050, 0, 11), ElementsAre(129));
    EXPECT_THAT(filter.values(0x862f0, 7, 13), ElementsAre(12));
    EXPECT_THAT(filter.values(0x86020, 16, 22), ElementsAre(8));

    // Strengths are held between 0 and 100. INT_MAX brings back the full 3072, and -5 acts as 0,
    // which leaves the whole 64 to the complement of the weight.
    filter.feed("KIVEL_TNF", INT_MAX).feed("KIVEL_SNF", -5);
    filter.frame();
    EXPECT_THAT(filter.values(0x88090, 0, 12), ElementsAre(3072));
    EXPECT_THAT(filter.values(0x862f0, 0, 6), ElementsAre(64));
}

TEST(NoiseFilter, RunsWithoutUsableCurvesDoNotCount) {
    Filter filter({{"nbr_exposures", 2}});
    // The second exposure has no curves yet.
    EXPECT_FALSE(filter.frame().published("regs0_out"));
    // An empty curve, one with too few temporal values and one with too few fixed-pattern values.
    // The last is refused although the fixed-pattern noise of the long exposure is not used.
    for (snr_curve const& blue : {snr_curve{}, {{0, 1}, {1, 1}, {1}}, {{0, 1}, {1}, {1, 1}}}) {
        filter.feed("snr1_in", snr_rgb{kCurves.r, kCurves.g, blue});
        EXPECT_FALSE(filter.frame().published("regs0_out"));
        EXPECT_FALSE(filter.published("sequence_tnf_out"));
    }

    filter.feed("snr1_in", kCurves);
    // The four failed runs above must leave the counter alone: the static fields still go out in
    // run 0, and the flag in bit 31 stays set for six full runs.
    for (int run = 0; run < 8; ++run) {
        filter.frame();
        EXPECT_EQ(filter.values(0x88010, 2, 11).size(), run == 0 ? 1U : 0U);
        EXPECT_THAT(filter.values(0x88090, 31, 31), ElementsAre(run < 6 ? 1 : 0)) << run;
    }
}

TEST(NoiseFilter, SwitchesAndLimitsReachTheirFields) {
    struct Case {
        Config overrides;
        float snr;
        std::uint32_t address;
        int first, last;
        std::vector<std::uint32_t> values;
    };
    // The first three cases show strict limits: 1 is written below pnf_snp_snr_on, 0 above
    // pnf_snp_snr_off, and nothing at 10 or 15. With the limits crossed both conditions hold at 20
    // dB, so both values are written, 0 last. At 40 dB the kernels stay at the ends of their
    // lists; 9 is almost flat and -1 puts the whole 128 on the first weight. The exponent stops at
    // 2 and at -4, which appears as 0xfffffffc.
    std::vector<Case> const cases{
        {{}, 5, 0x86020, 1, 1, {1}},
        {{}, 10, 0x86020, 1, 1, {}},
        {{}, 15, 0x86020, 1, 1, {}},
        {{{"pnf_snp_snr_on", 30}}, 20, 0x86020, 1, 1, {1, 0}},
        {{{"tnf_fir_s1_disable", -1}}, 20, 0x8805c, 0, 11, {257, 0}},
        {{{"tnf_fir_s1_disable", -1}}, 20, 0x88060, 0, 11, {257}},
        {{{"tnf_fir_s2_disable", 1}}, 20, 0x88060, 0, 11, {257, 0}},
        {{}, 40, 0x88148, 0, 7, {26}},   // kernel 9
        {{}, 40, 0x881d0, 0, 7, {128}},  // kernel -1
        {{{"tnf_min_alpha", NAN}}, 20, 0x88090, 0, 12, {4096}},
        {{{"iir_s2_break_point", 0}}, 20, 0x88048, 16, 27, {4095}},
        {{{"fir_s2_edge_mask_en", 0}}, 20, 0x881b0, 10, 17, {0}},
        {{{"bnf_tnf_sigma_factor", 1000}}, 20, 0x863a8, 1, 3, {2}},
        {{{"bnf_tnf_sigma_factor", 0}}, 20, 0x863a8, 1, 3, {0xfffffffc}},
        {{{"iir_s1_sens", {NAN, NAN}}}, 20, 0x881a8, 0, 7, {64}},  // a stage without a rate leaves it to the other
    };
    for (Case const& c : cases) {
        Filter filter(c.overrides);
        filter.frame(c.snr);
        // The index in the message comes from the address of the case, so the loop must take the
        // cases by reference.
        EXPECT_EQ(filter.values(c.address, c.first, c.last), c.values) << "case " << &c - cases.data();
    }
}

TEST(NoiseFilter, ScalesMoveOneStageAtATimeAndTheRegistersFollow) {
    Filter filter;
    std::map<int, sequence_tnf> published;
    for (int run = 0; run < 130; ++run) {
        // Neither configuring again nor the steps already made may start the sequence over.
        if (run == 10) filter.reconfigure({});
        if (run == 25) filter.feed("rotation", 180).run();
        // 30 dB asks for scales 3, 3 and 1, and -5 dB takes the first entry of the lists, 2, 4 and
        // 2. From run 100 on, 20 dB still takes that entry, so nothing more is published.
        filter.frame(run < 40 ? 30.f : run < 100 ? -5.f : 20.f);
        if (auto scales = filter.fresh_output<sequence_tnf>("sequence_tnf_out")) published[run] = *scales;

        // At 30 dB the second IIR stage has a bias and a sensitivity of 1, against a noise of 170 / scale.
        if (run == 15 || run == 16) {
            EXPECT_THAT(filter.values(0x88150, 8, 15), ElementsAre(run == 15 ? 9 : 2));
        }
    }
    // One stage moves every eight runs, in the order of the first three members. The rotation fed
    // at run 25 brings a publication at run 32 with the scales unchanged, and the SNR that drops
    // at run 40 is not acted on before run 64.
    std::map<int, sequence_tnf> const expected{{0, {3, 2, 2, 2}},  {8, {3, 3, 2, 2}},  {16, {3, 3, 1, 2}},
                                               {32, {3, 3, 1, 2}}, {64, {2, 3, 1, 2}}, {72, {2, 4, 1, 2}},
                                               {80, {2, 4, 2, 2}}};
    EXPECT_EQ(published, expected);
}

TEST(NoiseFilter, DebuggingWalksThroughTheScales) {
    Filter filter({{"debug_scale_change_en", true}});
    // The capture must start before the first frame, which already prints a line, and it lasts
    // until the output is fetched below.
    testing::internal::CaptureStdout();
    // A line is printed every 60 runs, here in runs 0, 60 and 120, with the two entries of the
    // scale lists taking turns.
    for (int run = 0; run <= 120; ++run) filter.frame();
    filter.reconfigure({{"tnf_scales_snr", std::vector<double>{}}, {"fir_s2_scale", std::vector<double>{}}});
    for (int run = 0; run < 60; ++run) filter.frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "current scales: iir_s1 = 2, fir_s2 = 4, iir_s2 = 2\n"
              "current scales: iir_s1 = 3, fir_s2 = 3, iir_s2 = 1\n"
              "current scales: iir_s1 = 2, fir_s2 = 4, iir_s2 = 2\n"
              "current scales: iir_s1 = 2, fir_s2 = 4, iir_s2 = 2\n");
}

TEST(NoiseFilter, DebuggingTheFirOrderOverridesTheWeightsLast) {
    Filter filter({{"debug_fir_image_order_en", true}, {"debug_fir_disable_nbr", 2}});
    Rows overrides{{0x88048, 16, 27, 128}, {0x88048, 0, 11, 128}, {0x88030, 16, 27, 128}, {0x88030, 0, 11, 128}};
    // Six is nbr_fir_high_res plus nbr_fir_low_res, 4 + 2. Number 2 is the disabled one and gets
    // weight 0. These rows write fields that the shared rows have already set, which is why they
    // have to be last.
    for (int i = 0; i < 6; ++i) {
        int const weight = i == 2 ? 0 : 257;
        append(overrides, {{0x88050 + 4 * i, 16, 27, weight}, {0x88050 + 4 * i, 0, 11, weight}});
    }
    EXPECT_THAT(filter.frame().registers("regs0_out"),
                ElementsAreArray(records({static_rows(), shared_rows(), exposure_rows(kQuiet), overrides})));

    filter.reconfigure({{"debug_fir_disable_nbr", -1}});
    // Messages come every 128 runs. The new setting is therefore not logged when it is made, but
    // in run 128, which leaves two pairs of messages in all.
    for (int run = 1; run <= 128; ++run) filter.frame();
    auto const count = Logged(4, "FIR placement debug: nbr firs = 6.\n");
    EXPECT_THAT(take_log(), ElementsAre(count, Logged(4, "Disabled FIR number 2.\n"), count,
                                        Logged(4, "NO disabled FIR image.\n")));
}

TEST(NoiseFilter, WritesNoMoreThanEachBankHolds) {
    // Returns the list for curves with the given number of levels, gain tables with the given
    // number of points and the given number of high-resolution FIRs. The FIR debugging is on
    // because its rows follow the configured count, while the ordinary weights fill eight places.
    auto const program = [](std::size_t levels, std::size_t points, int firs) {
        std::vector<double> const ones(points, 1);
        Filter filter({{"nbr_fir_high_res", firs},
                       {"debug_fir_image_order_en", true},
                       {"pnf_sigma_gain_luma_x", ones},
                       {"pnf_sigma_gain_luma_y", ones},
                       {"pnf_sigma_gain_snr_x", ones},
                       {"pnf_sigma_gain_snr_y", ones}});
        std::vector<float> const flat(levels, 10);
        snr_curve const curve{flat, flat, flat};
        filter.feed("snr0_in", snr_rgb{curve, curve, curve});
        return filter.frame().registers("regs0_out");
    };
    // The banks are exactly full with 32 levels, 9 points and 6 + 2 = 8 FIRs. Anything larger is
    // cut to the same list, and INT_MAX shows that adding the two low-resolution FIRs must not
    // overflow.
    auto const full = program(32, 9, 6);
    EXPECT_EQ(program(40, 12, INT_MAX), full);
    // One level less saves 2 records in each of 3 tables for 3 colours, which is 18. One point
    // less saves 2 in each of 2 gain tables, and one FIR less saves its 2 weights.
    EXPECT_EQ(program(31, 8, 5).size(), full.size() - 18 - 4 - 2);
}

TEST(NoiseFilter, ListsOfTheWrongLengthAreLoggedAndUsed) {
    struct Case {
        char const* key;
        int level;
        char const* complaint;
    };
    // Each case empties one list, which breaks the match with the lists that belong to it. The
    // level is the one at which the complaint is logged: 1 for the two diff_sigma groups and 4 for
    // the rest.
    for (auto [key, level, complaint] : {
             Case{"iir_s2_scale", 4,
                  "tnf_scales_snr, iir_s1_scale, iir_s2_scale and fir_s2_scale must be of same size."},
             {"iir_s1_snr", 4, "iir_s1_bias, iir_s1_sens, iir_s1_snr and iir_s1_ssd_gaussian must be of same size."},
             {"iir_s2_sens", 4, "iir_s2_bias, iir_s2_sens, iir_s2_snr and iir_s2_ssd_gaussian must be of same size."},
             {"fir_s1_bias", 4, "fir_s1_bias, fir_s1_sens, and fir_s1_snr must be of same size."},
             {"fir_s2_snr", 4, "fir_s2_bias, fir_s2_sens, fir_s2_snr and fir_s2_ssd_gaussian must be of same size."},
             {"pnf_impact_y_w", 4, "Missmatch in pnf_impact_y lengths."},
             {"pnf_impact_c_snr", 4, "Missmatch in pnf_impact_c lengths."},
             {"pnf_sigma_gain_luma_y", 4, "pnf_sigma_gain_luma must be 9 elements."},
             {"pnf_sigma_gain_snr_y", 4, "pnf_sigma_gain_snr must be 9 elements."},
             {"pnf_diff_sigma_scale3", 1, "Missmatch in pnf_diff_sigma lengths."},
             {"bnf_impact_y_snr", 4, "Missmatch in bnf_impact_y lengths."},
             {"bnf_impact_c_w", 4, "Missmatch in bnf_impact_c lengths."},
             {"bnf_diff_sigma_snr", 1, "Missmatch in bnf_diff_sigma lengths."},
         }) {
        // The mismatch is not fatal, and the list is still published.
        EXPECT_TRUE(Filter({{key, std::vector<double>{}}}).frame().published("regs0_out")) << key;
        // Taking the log also empties it, so each case sees its own single message.
        EXPECT_THAT(take_log(), ElementsAre(Logged(level, std::string("Wrong configuration. ") + complaint + "\n")));
    }
}

TEST(NoiseFilter, ARejectedConfigurationChangesNothing) {
    // The count is checked while the block is being set up, so the exception leaves the
    // constructor of the rig.
    for (int count : {0, 3}) {
        EXPECT_THAT(
            [count] {
                Filter({{"nbr_exposures", count}});
            },
            Throws<std::runtime_error>("Only supporting 1 or 2 exposures."));
    }
    Filter filter;
    // The first setting is valid and the second is not. If the first were applied before the
    // second is read, the field below would change from 0.75 x 4096 = 3072.
    EXPECT_THAT(([&] {
                    filter.reconfigure({{"tnf_min_alpha", 1}, {"bnf_fpn_factor", "none"}});
                }),
                ::Throws<std::runtime_error>(HasSubstr("bnf_fpn_factor")));
    filter.frame();
    EXPECT_THAT(filter.values(0x88090, 0, 12), ElementsAre(3072));
}

TEST(NoiseFilter, TheDefaultTuningServesTwoExposuresToo) {
    // Uses the block's own defaults, not the tuning of this file. The empty log shows that the
    // default lists match each other in length.
    BlockRig rig("NoiseFilter", {{"nbr_exposures", 2}});
    rig.feed("snr0_in", kShortCurves).feed("snr1_in", kCurves).feed("snr_at_median", 25.f).run();
    EXPECT_TRUE(rig.published("regs1_out"));
    EXPECT_THAT(take_log(), IsEmpty());
}

}  // namespace
