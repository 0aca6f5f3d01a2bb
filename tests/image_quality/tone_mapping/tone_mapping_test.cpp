/*
 * Tests the tone mapping block in its visual and thermal types by feeding its ports and reading
 * back the registers, the table of 16-bit codes and the debug values. `plain` gives a
 * configuration without smoothing, so that one frame brings gain and offset to their targets, and
 * each test overrides the settings it is about. `ToneRig` feeds the two curves when it is built;
 * `frame` then feeds a histogram, a time stamp and a new table and runs the block, while other
 * values fed before stay in force. Register lists are compared in sequence, so they are built in
 * the order of writing. The tests of the hold share the record `ltmo_hold` with the block through
 * the store.
 */
#include <climits>
#include <cmath>
#include <functional>

#include "tests/support/block_rig.h"

namespace {

using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;
using Config = Vestra::Settings;
using Bins = std::vector<std::uint32_t>;

// The table has 65 rows of 65 codes of two bytes: 65 x 65 x 2 = 8450. A test compares its first
// and last 65 codes as rows, so the number stands for that shape too.
constexpr std::uint32_t kTableBytes = 8450;
// The time between two pictures of a rig, for half-times that are counted in frames.
constexpr double kOneFrame = 1.0 / 30;

/// Eleven bins, one for each code. With `kWeber`, bin i lies at i / 10 of the range and its pixels just below that.
Bins all_in_bin(std::size_t bin) {
    // The other bins stay at zero, so the cumulative share jumps from 0 to 1 at this one bin. The
    // index has to be below 11.
    Bins bins(11);
    bins[bin] = 1000;
    return bins;
}

// Levels come first and codes second. Code 2 falls at level 200 of 1000, so the pixels of bin 2
// end at 0.2 of the range.
weber_curve const kWeber{{0, 100, 1000}, {0, 1, 10}};

/// A sigma of 1/400 of the range at every level.
snr_raw const kNoise{{0, 2000}, {3, 3}, {4, 4}};

/// Nothing smoothed and nothing limited. The stretch level is that of the lowest 10 %, and its ratio is then 1.
Config plain(Config const& overrides) {
    // A half-time of zero lets each run land on its target. The limits lie above the gains that
    // the pictures ask for: 40 dB is a gain of 100, and an accepted noise of 1 over a sigma of
    // 1/400 allows 400. The overrides are added last so that they win over these values.
    Config config{{"cache_qtables", false},
                  {"tmo_enable", 1},
                  {"tmo_gain_half_time", 0},
                  {"tmo_noise_acceptancy", 1},
                  {"tmo_saturation_margin", 0},
                  {"max_gain_db", 40},
                  {"disable_gain_limit", false},
                  {"stretch_enable", 1},
                  {"stretch_lo", 0.1},
                  {"stretch_hi", 0.1},
                  {"trf_cdf_points", {0.1, 0.1, 0.5, 0.9}},
                  {"stretch_max", 1},
                  {"stretch_set_point", 0},
                  {"stretch_disable_snrs", {10, 20}},
                  {"stretch_less_half_time", 0},
                  {"stretch_more_half_time", 0},
                  {"stretch_tune_half_time", 0},
                  {"stretch_ef_half_time", 0},
                  {"lcg_snrs", {0, 40}},
                  {"lcg_gains", {0, 2}},
                  {"max_runs_per_second", 1000}};
    return config += overrides;
}

class ToneRig : public BlockRig {
public:
    // The curves are fed at once because a frame without them publishes nothing.
    explicit ToneRig(Config const& overrides = {}, std::string type = "VisualToneMapping")
        : BlockRig(std::move(type), plain(overrides)) {
        feed_curves();
    }

    void feed_curves() { feed("weber_in", kWeber).feed("snr_raw_in", kNoise); }

    template <class T>
    ToneRig& with(std::string const& port, T const& value) {
        feed(port, value);
        return *this;
    }

    // Moves the clock on by one frame for each picture, even when no run follows. The rate limit
    // and the half-times go by this clock.
    ToneRig& picture(Bins const& bins) {
        return with("hist_in", histogram{keep(bins)}).with("frame_time_in", frame_time(frames_++));
    }

    // Each frame gets a new table, since without caching a buffer does not last beyond the run it
    // was fed to.
    ToneRig& frame(Bins const& bins = all_in_bin(2)) {
        picture(bins).with("lut_in", new_table(kTableBytes)).run();
        return *this;
    }

    float peak() const { return debug_value<float>("ltmo_max_gain").value(); }
    // Turns the 24-bit field back into a fraction of the range, with the largest code, 2^24 - 1,
    // as 1. An offset of 0.25 is 4194303.75 and is sent as 4194304.
    double offset() const { return field("regs_out", 0x82100, 0, 23).value() / 16777215.0; }

    // Joins the bytes in pairs, low byte first, into 4225 codes. The expected values fit a code of
    // 128 x (1 + log2 of the gain) + 64: a gain of 1 is 192 and a gain of 4 is 3 x 128 + 64 = 448.
    std::vector<int> codes() const {
        auto const bytes = output<table>("lut_out").bytes();
        std::vector<int> codes;
        for (std::size_t i = 0; i < kTableBytes; i += 2) codes.push_back(bytes[i] | bytes[i + 1] << 8);
        return codes;
    }

private:
    int frames_ = 0;
};

struct Program : std::vector<RegisterField> {
    // Takes a field as first bit, last bit and value, whereas `RegisterField` wants the value
    // before the bits. One address may come up in several calls, as 0x82018 does, where the order
    // of writing asks for it.
    void add(std::uint32_t address, std::initializer_list<std::array<std::uint32_t, 3>> fields) {
        for (auto [first, last, value] : fields) {
            push_back({address, value, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(last), 1});
        }
    }
};

/// For the axes 1 and 2 and an offset of 0.25.
Program shared_program(std::uint32_t local_contrast) {
    // These 100 records open the list of both types. The local contrast is 64 times the gain: 1.5
    // gives 96 and 3 gives 192.
    Program program;
    program.add(0x82018, {{7, 15, local_contrast}, {5, 5, 1}});
    for (std::uint32_t k = 0; k < 17; ++k) program.add(0x82040 + 4 * k, {{0, 6, 64}});
    program.add(0x820f8, {{0, 9, 171}, {10, 19, 171}, {20, 29, 171}});
    for (std::uint32_t address : {0x82100, 0x82108, 0x82110}) program.add(address, {{0, 23, 4194304}});
    program.add(0x82018, {{0, 0, 1}, {3, 4, 2}, {16, 17, 0}, {6, 6, 0}});
    for (std::uint32_t k = 0; k < 17; ++k) {
        program.add(0x82548 + 4 * k, {{0, 6, 64}, {7, 13, 0}, {14, 20, 64}, {21, 27, 0}});
    }
    program.add(0x82028, {{0, 8, 77}, {9, 17, 150}, {18, 26, 29}});
    return program;
}

// Puts a look into the store and then asks for it, so that a new block takes gain and offset from
// the record and not from the picture. The record needs all three values; without the offset it
// would be refused.
void hold_quarter_offset(ToneRig& rig) {
    rig.store().store("ltmo_hold", {{"tmo_gain", 4.0}, {"tmo_max_gain", 16.0}, {"tmo_offset", 0.25}});
    rig.feed("KIVEL_Exposure", "hold");
}

// The ports are matched as complete lists in order, so a port that is added, renamed, moved or
// given another type has to be changed here too.
TEST(ToneMapping, Ports) {
    BlockRig const rig("VisualToneMapping");
    EXPECT_THAT(rig.inputs(),
                ElementsAre("weber_in:weber_curve", "hist_in:histogram", "snr_median_in:float", "snr_raw_in:snr_raw",
                            "total_max_gain_in:float", "sensor_exp_in:sensor_exposure", "exposure_factor_in:float",
                            "motion_unchanged_exp_time:float", "KIVEL_Exposure:string", "KIVEL_ToneMapping:int",
                            "KIVEL_LocalContrast:int", "KIVEL_Responsiveness:int", "lut_in:table",
                            "frame_time_in:frame_timestamp"));
    EXPECT_THAT(rig.outputs(), ElementsAre("lut_out:table", "regs_out:pxu_reglist"));
}

TEST(ToneMapping, TheVisualProgram) {
    // The axes 5 and 9 come out as 1 and 2, which the thermal test asks for directly. That is why
    // both can use the shared list.
    ToneRig rig({{"lcg_lut_axis", 5},
                 {"tmo_lut_axis", 9},
                 {"tmo_flt_contrast_thr", 0.5},
                 {"tmo_flt_black_boost", 0.25},
                 {"tmo_flt_black_boost_max_bp", 0.04},
                 {"tmo_flt_sigma_scales", {1, 2, 3.1, 40}},
                 {"tmo_flt_gauss_w", 0.25}});
    hold_quarter_offset(rig);
    rig.frame();

    // The linear part ends at 0.1, so the plateau is 0.5 x 2047 / (1 + ln 10) = 309.9.
    Program expected = shared_program(96);
    expected.add(0x86028, {{13, 13, 1}});
    // The second point lies at 0.04 x 2047 = 81.9, sent as 82, and has 0.4 of the plateau, 124.
    // The first is lifted from zero to a quarter of that, 31.
    expected.add(0x86300, {{0, 10, 0}, {16, 26, 31}});
    expected.add(0x86304, {{0, 10, 82}, {16, 26, 124}});
    expected.add(0x86308, {{0, 10, 205}, {16, 26, 310}});
    // Three points are set above; the other 13 of the 16 repeat the end of the curve at full
    // range.
    for (std::uint32_t k = 0; k < 13; ++k) expected.add(0x8630c + 4 * k, {{0, 10, 2047}, {16, 26, 310}});
    // The scales are sent in eighths, with the last one in the lowest byte: 3.1 x 8 = 24.8 gives
    // 25, and 40 x 8 = 320 is held at 255.
    expected.add(0x86388, {{0, 7, 255}, {8, 15, 25}, {16, 23, 16}, {24, 31, 8}});
    // Out of 64, the weight of 0.25 takes 16 and leaves 48.
    for (std::uint32_t address : {0x86398, 0x863a0}) expected.add(address, {{0, 6, 0}, {7, 13, 48}, {14, 20, 16}});
    expected.add(0x863e8, {{0, 0, 1}, {22, 22, 0}, {1, 10, 1}, {11, 21, 0}});
    expected.add(0x863d8, {{0, 6, 0}, {7, 13, 0}});
    expected.add(0x86028, {{4, 4, 1}, {5, 11, 64}});
    // The shared part has 100 records and this test adds 51. A wrong count ends the test here,
    // before the lists are compared.
    ASSERT_EQ(expected.size(), 151U);
    EXPECT_EQ(rig.registers(), expected);
    EXPECT_EQ(debug_value<int>("ltmo_stretch_offset"), 4194304);
}

TEST(ToneMapping, TheThermalProgramHasNoFilterAndAFlatTable) {
    // A single sigma scale is enough for this type, while the visual one refuses a list of three.
    ToneRig rig({{"lcg_lut_axis", 1}, {"tmo_lut_axis", 2}, {"tmo_flt_sigma_scales", {1.0}}}, "ThermalToneMapping");
    hold_quarter_offset(rig);
    rig.with("KIVEL_LocalContrast", 52).frame();  // doubles the gain of 1.5

    Program expected = shared_program(192);
    expected.add(0x86028, {{13, 13, 0}, {4, 4, 0}});
    EXPECT_EQ(rig.registers(), expected);
    // 192 is the code of a gain of 1. The held gain of 4 is still reported below, but it does not
    // shape this table.
    EXPECT_THAT(rig.codes(), Each(192));
    EXPECT_EQ(rig.peak(), 4);
    EXPECT_FALSE(debug_value<int>("ltmo_stretch_offset"));

    // Leaving the hold takes effect with the next frame, whose picture asks for 0.11.
    EXPECT_NEAR(rig.with("KIVEL_Exposure", std::string("auto")).frame().offset(), 0.11, 1e-6);
}

TEST(ToneMapping, LocalContrastFollowsTheSettingAndTheSmoothedSnr) {
    ToneRig rig({{"tmo_flt_contrast_thr", 0.5}});
    rig.feed("snr_median_in", 20.0f);
    // At an SNR of 20, half way along `lcg_snrs`, the gain is 1 before the setting scales it: by
    // 0.5 at 25, by 4.5 at 75 and by 8 at 100, where 512 is one more than nine bits hold. The
    // plateau stops growing at 310; at 25 it is half way up from 3, at 156.5, and is sent as 157.
    struct {
        int setting;
        std::uint32_t gain, plateau;
    } const cases[] = {{INT_MIN, 0, 3}, {25, 32, 157}, {75, 288, 310}, {100, 511, 310}};
    for (auto [setting, gain, plateau] : cases) {
        rig.with("KIVEL_LocalContrast", setting).frame();
        EXPECT_EQ(rig.field("regs_out", 0x82018, 7, 15), gain) << setting;
        EXPECT_EQ(rig.field("regs_out", 0x86308, 16, 26), plateau) << setting;
    }

    rig.with("KIVEL_LocalContrast", 50).with("snr_median_in", 40.0f);
    // The first SNR counted at once, but the step from 20 to 40 is smoothed. After 30 frames it
    // stands at 30, which is a gain of 1.5.
    for (int i = 0; i < 30; ++i) rig.frame();
    EXPECT_EQ(rig.field("regs_out", 0x82018, 7, 15), 96U);  // half way after a second
}

TEST(ToneMapping, TheTableFollowsTheStrengthSetting) {
    ToneRig rig({{"tmo_lut_axis", 2}});
    hold_quarter_offset(rig);
    // Strength 0 means a gain of 1 in the whole table, whatever is held.
    EXPECT_THAT(rig.with("KIVEL_ToneMapping", 0).frame().codes(), Each(192));

    // Gains of 4 and 32 in the first row, and 1 in the last.
    for (auto [setting, code] : {std::pair{50, 3 * 128 + 64}, {INT_MAX, 6 * 128 + 64}}) {
        // At 50 the held gain applies, and at the top twice the held maximum: 2 x 16 = 32 = 2^5,
        // hence 6 x 128 + 64. A setting above 100 counts as 100.
        std::vector<int> const codes = rig.with("KIVEL_ToneMapping", setting).frame().codes();
        EXPECT_THAT(std::vector(codes.begin(), codes.begin() + 65), Each(code));
        EXPECT_THAT(std::vector(codes.end() - 65, codes.end()), Each(192));
    }
}

TEST(ToneMapping, TheGainIsTheSteepestSlopeOfTheCumulativeHistogram) {
    // The slope is taken from the origin: the share of pixels up to a bin over the level of that
    // bin. With 3 of 10 pixels in bin 1 and the rest in bin 8, 0.3 / 0.1 = 3 beats 1 / 0.8 = 1.25.
    // The two largest counts do not fit in 32 bits when added, yet have to give 0.5 / 0.2 = 2.5.
    std::pair<Bins, float> const cases[] = {
        {all_in_bin(2), 5},
        {all_in_bin(0), 20},  // the first bin counts at half its width
        {all_in_bin(10), 1},
        {{0, 3, 0, 0, 0, 0, 0, 0, 7, 0, 0}, 3},
        {{0, 1, 0, 0, 9, 0, 0, 0, 0, 0, 0}, 2.5f},
        {{0, UINT32_MAX, UINT32_MAX, 0, 0, 0}, 2.5f},  // six bins, two codes apart
        {{7}, 1},
    };
    ToneRig rig;
    for (auto const& [bins, gain] : cases) EXPECT_FLOAT_EQ(rig.frame(bins).peak(), gain);

    // Back to eleven bins, so that from here on the curve is what changes. Bins belong to codes:
    // on the first new curve code 2 lies at level 40 of 1000, which gives 1 / 0.04 = 25, and on
    // the second at level 100, which gives 10.
    rig.frame();
    EXPECT_FLOAT_EQ(rig.with("weber_in", weber_curve{{0, 100, 1000}, {0, 5, 10}}).frame().peak(), 25);
    EXPECT_FLOAT_EQ(rig.with("weber_in", weber_curve{{0, 250, 1000}, {0, 5, 10}}).frame().peak(), 10);
    EXPECT_EQ(ToneRig({{"tmo_enable", 0}}).frame().peak(), 1);
}

TEST(ToneMapping, TheGainStaysWithinTheBudget) {
    ToneRig rig({{"max_gain_db", 20}});
    // 20 dB allow a gain of 10 in total, of which the sensor's 4 leaves 2.5.
    EXPECT_FLOAT_EQ(rig.with("sensor_exp_in", sensor_exposure{0.01f, 4}).frame().peak(), 2.5f);
    // 2 / 4 would be less than 1, and the gain does not go below 1.
    EXPECT_FLOAT_EQ(rig.with("total_max_gain_in", 2.0f).frame().peak(), 1);
    // The exposure factor multiplies what is left by the budget, here 1 x 1.5.
    EXPECT_FLOAT_EQ(rig.with("exposure_factor_in", 1.5f).frame().peak(), 1.5f);
    rig.reconfigure({{"disable_gain_limit", true}});
    // Without the limit from the port, the 20 dB still count: 10 / 4 x 1.5 = 3.75.
    EXPECT_FLOAT_EQ(rig.frame().peak(), 3.75f);
}

TEST(ToneMapping, NoiseLimitsTheGainLessWhileMotionCutsTheExposure) {
    // A fifth of the way up the range the noise is 3 and 4, together 1/400 of it.
    ToneRig rig({{"tmo_noise_acceptancy", 0.005}});
    // An accepted noise of 0.005 over 1/400 allows a gain of 2. Once the sensor reports half of
    // the unchanged exposure time, 0.01 against 0.02, this doubles to 4, still below the 5 that
    // the picture asks for.
    rig.feed("snr_raw_in", snr_raw{{0, 2000}, {0, 15}, {0, 20}}).feed("motion_unchanged_exp_time", 0.02f);
    EXPECT_FLOAT_EQ(rig.frame().peak(), 2);
    EXPECT_FLOAT_EQ(rig.with("sensor_exp_in", sensor_exposure{0.01f, 1}).frame().peak(), 4);
    // The ratio of the two times rises at once but falls slowly: one frame takes it 1/200 of the
    // way from 2 to 1, to 1.995.
    EXPECT_FLOAT_EQ(rig.with("motion_unchanged_exp_time", 0.01f).frame().peak(), 2 * 1.995f);
}

TEST(ToneMapping, ResponsivenessScalesTheHalfTime) {
    // Bin 10 sets the start at 1 and the later frames aim at 5, so a gain of 3 marks one
    // half-time. The multiplier of 2 stretches two frames to four at the lowest setting and cuts
    // them to one at the highest; -5 counts as the lowest.
    for (auto [setting, frames] : {std::pair{-5, 4}, {50, 2}, {100, 1}}) {
        ToneRig rig({{"tmo_gain_half_time", 2 * kOneFrame}, {"max_response_multiplier", 2}});
        rig.with("KIVEL_Responsiveness", setting).frame(all_in_bin(10));
        for (int i = 0; i < frames; ++i) rig.frame();
        EXPECT_NEAR(rig.peak(), 3, 1e-3) << setting;
    }
}

TEST(ToneMapping, TheRateLimitHoldsBackOnlyTheAnalysis) {
    // Runs have to be 50 ms apart and pictures come every 33 ms, so the second picture is passed
    // over and the third, 67 ms after the first, is analysed. Until then the gain of 1 / 0.5 = 2
    // stands, but both outputs still appear.
    ToneRig rig({{"max_runs_per_second", 20}});
    rig.frame(all_in_bin(5));
    EXPECT_FLOAT_EQ(rig.frame().peak(), 2);
    EXPECT_TRUE(rig.published("regs_out") && rig.published("lut_out"));
    EXPECT_FLOAT_EQ(rig.frame().peak(), 5);
}

TEST(ToneMapping, TheStretchOffset) {
    // The pixels lie evenly from 0.1 to 0.2.
    std::pair<Config, double> const cases[] = {
        {{}, 0.11},
        {{{"stretch_lo", 0.02}, {"stretch_hi", 0.3}}, 0.102},
        {{{"stretch_lo", 0.2}, {"stretch_hi", 0.3}}, 0.11},  // the low percentile is at most 0.1
        {{{"stretch_lo", 0.08}, {"stretch_hi", 0.05}}, 0.105},
        {{{"stretch_max", 0.5}}, 0.075},
        {{{"stretch_max", 0}}, 0},
        {{{"stretch_set_point", 0.03}}, 0.08},
        {{{"stretch_set_point", 0.5}}, 0},
        {{{"stretch_disable_snrs", {20, 40}}}, 0.055},
        {{{"stretch_disable_snrs", {30, 40}}}, 0},
        {{{"stretch_enable", 0}}, 0},
    };
    // With no SNR fed, the offsets are those of an SNR of 30: half way between 20 and 40 leaves
    // half of 0.11, and a range that starts at 30 leaves nothing. A maximum of 0.5 gives half of
    // the middle level, 0.5 x 0.15 = 0.075. The set point is subtracted, but not below 0.
    for (auto const& [config, offset] : cases) EXPECT_NEAR(ToneRig(config).frame().offset(), offset, 1e-6);
}

TEST(ToneMapping, TheStretchRisesSlowlyAndYieldsToTheExposureFactor) {
    ToneRig rig({{"stretch_more_half_time", kOneFrame}, {"stretch_ef_half_time", kOneFrame}});
    rig.frame();
    // Bin 4 asks for 0.31, and one half-time covers half the way from 0.11. The way back down
    // takes a single frame, as `stretch_less_half_time` is 0.
    EXPECT_NEAR(rig.frame(all_in_bin(4)).offset(), 0.21, 1e-4);
    EXPECT_NEAR(rig.frame().offset(), 0.11, 1e-4);

    // A higher factor divides the offset at once. The offset then grows back as a smoothed factor
    // follows: one frame later that stands at (1 + 4) / 2 = 2.5, which is set against the 4. When
    // the factor drops to 1, the full offset returns without delay.
    EXPECT_NEAR(rig.with("exposure_factor_in", 4.0f).frame().offset(), 0.11 / 4, 1e-4);
    EXPECT_NEAR(rig.frame().offset(), 0.11 * 2.5 / 4, 1e-4);
    EXPECT_NEAR(rig.with("exposure_factor_in", 1.0f).frame().offset(), 0.11, 1e-4);
    EXPECT_NEAR(rig.with("exposure_factor_in", 2.0f).frame().offset(), 0.11 / 2, 1e-4);
}

TEST(ToneMapping, AFrameNeedsAHistogramBothCurvesAndABuffer) {
    // Takes one input away from a frame that is otherwise complete. A new rig for each port keeps
    // the rounds apart.
    for (char const* port : {"weber_in", "snr_raw_in", "hist_in", "lut_in", "frame_time_in"}) {
        ToneRig rig;
        rig.picture(all_in_bin(2)).feed("lut_in", rig.new_table(kTableBytes)).withdraw(port).run();
        EXPECT_FALSE(rig.published("regs_out") || rig.published("lut_out")) << port;
    }
    // The refused curves are an empty one, one that has level 0 twice and one with a code that is
    // not a number. They are passed over without a log entry, unlike the wrong list lengths below.
    for (weber_curve const& weber : {weber_curve{}, {{0, 0, 9}, {0, 1, 9}}, {{0, 1, 9}, {0, NAN, 9}}}) {
        EXPECT_FALSE(ToneRig().with("weber_in", weber).frame().published("regs_out"));
    }
    EXPECT_THAT(take_log(), IsEmpty());

    EXPECT_FALSE(ToneRig({{"tmo_flt_sigma_scales", {1, 2, 3}}}).frame().published("regs_out"));
    EXPECT_FALSE(ToneRig({{"trf_cdf_points", {0.1, 0.5}}}, "ThermalToneMapping").frame().published("regs_out"));
    EXPECT_THAT(take_log(),
                ElementsAre(Logged(2, HasSubstr("tmo_flt_sigma_scales")), Logged(2, HasSubstr("trf_cdf_points"))));
}

TEST(ToneMapping, BuffersWaitOnlyWhenCachedAndShortOnesAreLeftAlone) {
    ToneRig rig;
    // One byte longer than the table and filled with a pattern, so that a write past the end of
    // the table would show.
    table const early = rig.new_table(kTableBytes + 1, 0xee);
    rig.feed("lut_in", early).run();
    // Without caching, the buffer from the run before is gone and the picture has nothing to be
    // written into.
    EXPECT_FALSE(rig.picture(all_in_bin(2)).run().published("lut_out"));

    table const too_short = rig.new_table(kTableBytes - 1, 0xee);
    // A buffer that is one byte short costs the table but not the registers, and its pattern has
    // to survive.
    rig.picture(all_in_bin(2)).feed("lut_in", too_short).run();
    EXPECT_TRUE(rig.published("regs_out"));
    EXPECT_FALSE(rig.published("lut_out"));
    EXPECT_EQ(too_short.data[0], 0xee);
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, HasSubstr("8449"))));

    rig.reconfigure({{"cache_qtables", true}});
    // With caching on, `early` waits for the next picture and goes ahead of the table that `frame`
    // feeds. It is sent on with its own size of 8451.
    rig.feed("lut_in", early).run();
    table const sent = rig.frame().output<table>("lut_out");
    EXPECT_EQ(sent.data, early.data);
    EXPECT_EQ(sent.size, early.size);
    EXPECT_EQ(early.data[kTableBytes], 0xee);
}

TEST(ToneMapping, BadFramesLeaveTheLookAsItIs) {
    std::function<void(ToneRig&)> const bad_frames[] = {
        [](ToneRig& rig) { rig.frame(Bins(11)); },
        [](ToneRig& rig) { rig.frame({}); },
        [](ToneRig& rig) {
            // Bin 9 would ask for another gain and offset, so equal registers show that the
            // picture was not used at all.
            rig.with("sensor_exp_in", sensor_exposure{0, 1}).frame(all_in_bin(9));
        },
        [](ToneRig& rig) {
            rig.with("sensor_exp_in", sensor_exposure{0.01f, INFINITY}).frame();
        },
        [](ToneRig& rig) {
            rig.with("snr_raw_in", snr_raw{{0, 2000}, {3, NAN}, {4, 4}}).frame();
        },
        [](ToneRig& rig) { rig.with("snr_raw_in", snr_raw{}).frame(); },
        [](ToneRig& rig) { rig.with("snr_median_in", NAN).with("total_max_gain_in", NAN).frame(); },
        [](ToneRig& rig) { rig.with("exposure_factor_in", 0.0f).with("motion_unchanged_exp_time", INFINITY).frame(); },
    };
    for (auto const& bad_frame : bad_frames) {
        // The index comes from the address of the element, so the loop variable has to stay a
        // reference.
        SCOPED_TRACE(&bad_frame - bad_frames);
        // With smoothing on, a bad value that got into a smoothed quantity would still show in the
        // good frame that follows.
        ToneRig rig({{"tmo_noise_acceptancy", 0.005}, {"tmo_gain_half_time", 1}, {"stretch_ef_half_time", 1}});
        auto const good_frame = [&] {
            // Feeds again what a bad frame may have replaced, so that both good frames have the
            // same input.
            rig.feed_curves();
            rig.feed("sensor_exp_in", sensor_exposure{0.01f, 1}).feed("motion_unchanged_exp_time", 0.01f);
            return rig.with("exposure_factor_in", 1.0f).with("snr_median_in", 30.0f).frame().registers();
        };
        // The noise caps the gain at 0.005 x 400 = 2, below the 5 of the picture.
        auto const registers = good_frame();

        bad_frame(rig);
        EXPECT_TRUE(rig.published("regs_out"));
        EXPECT_EQ(rig.registers(), registers);
        EXPECT_FLOAT_EQ(rig.peak(), 2);
        EXPECT_EQ(good_frame(), registers);
        EXPECT_FLOAT_EQ(rig.peak(), 2);
    }
}

TEST(ToneMapping, ARejectedConfigurationChangesNothing) {
    for (char const* type : {"VisualToneMapping", "ThermalToneMapping"}) {
        ToneRig rig({}, type);
        // `max_gain_db` takes a number, and the string makes the whole set fail. The entries
        // beside it would change offset and gain, so either of them would show if it had been
        // applied.
        Config const rejected{{"stretch_lo", 0}, {"trf_cdf_points", {0, 0, 0}}, {"tmo_enable", 0}, {"max_gain_db", ""}};
        EXPECT_THROW(rig.reconfigure(rejected), std::runtime_error);
        EXPECT_NEAR(rig.frame().offset(), 0.11, 1e-6);
        EXPECT_FLOAT_EQ(rig.peak(), 5);
    }
}

TEST(ToneMappingHold, SurvivesReconfigurationAndRecreation) {
    ToneRig rig;
    rig.with("KIVEL_ToneMapping", 75).with("total_max_gain_in", 8.0f).frame();  // both gains count at 75
    // Registers and codes are captured by value as the look to be kept, the rig by reference. Bin
    // 5 asks for a gain of 2, so what is held cannot come from the new picture. At 75 the gain is
    // half way between 5 and 2 x 8, which is 10.5.
    auto const expect_held = [&, registers = rig.registers(), codes = rig.codes()] {
        rig.frame(all_in_bin(5));
        EXPECT_EQ(rig.registers(), registers);
        EXPECT_EQ(rig.codes(), codes);
        EXPECT_FLOAT_EQ(rig.peak(), (5 + 2 * 8) / 2.0f);
    };
    rig.feed("KIVEL_Exposure", "hold");
    expect_held();
    rig.reconfigure({});
    expect_held();

    rig.recreate();
    rig.recreate();  // a block that never worked has nothing to store
    // The new block needs its curves and settings again. `total_max_gain_in` is not among them, so
    // the 8 in the held gain has to come from the record.
    rig.feed_curves();
    rig.feed("KIVEL_ToneMapping", 75).feed("KIVEL_Exposure", "hold");
    expect_held();

    // The word counts as it is spelt: with a capital there is no hold, and the picture decides
    // with 1 / 0.5 = 2.
    rig.feed("KIVEL_ToneMapping", 50).feed("KIVEL_Exposure", "Hold");
    EXPECT_FLOAT_EQ(rig.frame(all_in_bin(5)).peak(), 2);
    EXPECT_THAT(take_log(), IsEmpty());
}

TEST(ToneMappingHold, AWorkingBlockStoresItsLookWhenDestroyed) {
    ToneRig rig;
    rig.frame().destroy();
    // The maximum of 100 is the 40 dB from `plain`, stored beside the gain that the picture asked
    // for.
    Config const record = rig.store().load("ltmo_hold");
    EXPECT_NEAR(record.getDouble("tmo_gain"), 5, 1e-5);
    EXPECT_NEAR(record.getDouble("tmo_max_gain"), 100, 1e-5);
    EXPECT_NEAR(record.getDouble("tmo_offset"), 0.11, 1e-5);
}

TEST(ToneMappingHold, ABadRecordIsNotLoadedEvenInPart) {
    std::optional<Config> const records[] = {
        std::nullopt,
        Config{{"tmo_gain", 4.0}, {"tmo_max_gain", 16.0}},
        Config{{"tmo_gain", 4.0}, {"tmo_max_gain", HUGE_VAL}, {"tmo_offset", 0.25}},
    };
    for (auto const& record : records) {
        ToneRig rig;
        if (record) rig.store().store("ltmo_hold", *record);
        rig.feed("KIVEL_Exposure", "hold");
        // A histogram without pixels sets no gain, so the 1 shows that the 4 of an incomplete
        // record was not taken. Over both frames the failure is logged once.
        EXPECT_EQ(rig.frame(Bins(11)).peak(), 1);
        EXPECT_FLOAT_EQ(rig.frame().peak(), 5);
        EXPECT_THAT(take_log(), ElementsAre(Logged(1, "Failed to retrieve stored tmo params.\n"),
                                            Logged(4, StartsWith("Failed to load file 'ltmo_hold' in pstore '"))));
    }
}

TEST(ToneMappingHold, NothingIsHeldWhenTheStoreFails) {
    ToneRig rig;
    // The block already has a look of its own, which a hold writes to the store first. When this
    // write fails the hold does not begin, and the new picture sets the gain to 2.
    rig.frame().break_store();
    rig.feed("KIVEL_Exposure", "hold");
    EXPECT_FLOAT_EQ(rig.frame(all_in_bin(5)).peak(), 2);
    EXPECT_THAT(take_log(), ElementsAre(Logged(1, "Failed to store tmo params.\n"),
                                        Logged(4, StartsWith("Failed to save file 'ltmo_hold' in pstore '"))));
}

}  // namespace
