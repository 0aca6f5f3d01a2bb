/*
 * White balance gains, an SNR and a frame time go into the colour correction block, and the
 * register records and packed 12-bit tables that come out are checked. CorrectionRig sets up a
 * known configuration and supplies the clock, advancing a second with each frame. The first tests
 * cover the 3 x 3 matrices, and ColorCorrectionLut the tables blended from a file that it writes
 * itself. The colour weight is smoothed over time and some inputs are remembered, so the frames
 * within a test build on one another.
 */
#include <array>
#include <cmath>
#include <functional>

#include "tests/support/block_rig.h"

namespace {

using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using Config = Vestra::Settings;
using Matrix = std::array<int, 9>;

constexpr Matrix kGrey{19, 37, 8, 19, 37, 8, 19, 37, 8};
constexpr Matrix kIdentity{64, 0, 0, 0, 64, 0, 0, 0, 64};
constexpr std::uint32_t kTableBytes = 12348;
constexpr int kTableValues = 8232;

/// The colour weight is a twentieth of the SNR, at once, and the matrices are those of `config` alone.
class CorrectionRig : public BlockRig {
public:
    explicit CorrectionRig(Config const& config = {}) : BlockRig("ColorCorrection") { configure(config); }

    void configure(Config const& config) {
        Config whole{{"cache_qtables", false},
                     {"enable", 1},
                     {"lut_en", 0},
                     {"debug.use_unity_ccm", false},
                     {"max_runs_per_second", 1000},
                     {"half_time_color_weight", 0},
                     {"snr_map", {0, 20}},
                     {"global_color_weights", {0, 1}}};
        // The given settings are added last, so they win over the defaults above.
        replace_configuration(whole += config);
    }

    /// Runs a frame, a second after the last.
    CorrectionRig& frame(awb_gains const& gains, float snr) {
        // The first call stamps 0. Rate limits and half times in these tests are counted in such
        // one-second steps.
        feed("awb_gains", gains).feed("snr_at_median", snr).feed("frame_time_in", frame_timestamp{seconds_++, 0}).run();
        return *this;
    }

    // The block chooses matrices and tables by blue gain over red gain, and red is fixed at 2
    // here.
    CorrectionRig& frame(float ratio, float snr) { return frame({2, 1, 2 * ratio}, snr); }

    Matrix matrix() const {
        Matrix values{};
        // Three control records precede the coefficients. Negative ones are held as full 32-bit
        // two's complement values, so the cast restores their sign.
        for (std::size_t k = 0; k < 9; ++k) values[k] = static_cast<int>(registers().at(3 + k).value);
        return values;
    }

    /// Lends a buffer for one frame, and reads what comes back bit by bit.
    std::vector<int> lut(float ratio, float snr) {
        // The buffer starts out filled with 0xa5, so any byte left unwritten shows up in the
        // decoded values.
        feed("lut_in", new_table(kTableBytes, 0xa5));
        auto const bytes = frame(ratio, snr).fresh_output<table>("lut_out").value().bytes();
        std::vector<int> values(kTableValues);
        for (int bit = 0; bit < 12 * kTableValues; ++bit) {
            // Values are packed without gaps, lowest bit first, so two take three bytes. Bit 11 is
            // the sign and counts -2048.
            if (bytes[bit / 8] >> bit % 8 & 1) values[bit / 12] += bit % 12 == 11 ? -2048 : 1 << bit % 12;
        }
        return values;
    }

private:
    std::int64_t seconds_ = 0;
};

// The full list of records in the order expected from the block. Coefficients are in 64ths, and
// the weight is repeated in the 16 registers from 0x825f8 to 0x82634.
std::vector<RegisterField> program(std::uint32_t enable, std::uint32_t bypass, Matrix const& m, std::uint32_t weight) {
    auto const at = [&](int k) { return static_cast<std::uint32_t>(m[k]); };
    std::vector<RegisterField> records{
        {0x825d0, enable, 0, 0, 1}, {0x825d0, 0, 3, 3, 1},       {0x825d0, bypass, 2, 2, 1},
        {0x825d8, at(0), 0, 9, 1},  {0x825d8, at(1), 10, 19, 1}, {0x825d8, at(2), 20, 29, 1},
        {0x825e0, at(3), 0, 9, 1},  {0x825e0, at(4), 10, 19, 1}, {0x825e0, at(5), 20, 29, 1},
        {0x825e8, at(6), 0, 9, 1},  {0x825e8, at(7), 10, 19, 1}, {0x825e8, at(8), 20, 29, 1},
        {0x825f0, 128, 0, 9, 1},    {0x825f0, 128, 10, 19, 1},   {0x825f0, 128, 20, 29, 1},
        {0x82680, 256, 0, 8, 1},    {0x82678, 0, 0, 11, 1},      {0x82678, 0, 12, 24, 1}};
    for (std::uint32_t address = 0x825f8; address <= 0x82634; address += 4)
        records.push_back({address, weight, 0, 7, 1});
    return records;
}

Config const kTwoMatrices{{"ccms.1.5", {9, -0.5, 0, 0, 9, -0.25, 0.125, 0, 9}},
                          {"ccms.3", {9, -1, 0.25, -0.5, 9, 0, 0, -0.2, 9}}};
// Each row must sum to 64 so that grey stays grey. The diagonal is therefore what the other two
// leave, and the 9s in the configuration have no effect: 64 + 32 - 0 = 96.
constexpr Matrix kFirstMatrix{96, -32, 0, 0, 80, -16, 8, 0, 56};
constexpr Matrix kSecondMatrix{112, -64, 16, -32, 96, 0, 0, -13, 77};

TEST(ColorCorrection, HasItsPorts) {
    BlockRig const rig("ColorCorrection");
    EXPECT_THAT(rig.inputs(), ElementsAre("awb_gains:awb_gains", "snr_at_median:float", "lut_in:table",
                                          "color_enabled:bool", "frame_time_in:frame_timestamp"));
    EXPECT_THAT(rig.outputs(), ElementsAre("regs_out:pxu_reglist", "lut_out:table"));
}

TEST(ColorCorrection, MatricesAreBlendedByRatioAndFadeWithTheSnr) {
    CorrectionRig rig(kTwoMatrices);
    // Ratio 1 lies below the first matrix's 1.5 and takes it unchanged, just as ratio 4 takes the
    // last.
    EXPECT_EQ(rig.frame(1, 20).registers(), program(1, 1, kFirstMatrix, 0));
    EXPECT_EQ(rig.frame(4, 20).matrix(), kSecondMatrix);
    // 1.875 is a quarter of the way from 1.5 to 3, so the second coefficient is 0.75 * -32 + 0.25
    // * -64 = -40.
    EXPECT_EQ(rig.frame(1.875f, 20).matrix(), (Matrix{100, -40, 4, -8, 84, -12, 6, -3, 61}));
    // An SNR of 10 gives half colour: (-32 + 37) / 2 = 2.5 is rounded to 3, and the diagonal takes
    // the rest, 64 - 3 - 4 = 57, not the rounded 57.5.
    EXPECT_EQ(rig.frame(1.5f, 10).matrix(), (Matrix{57, 3, 4, 10, 58, -4, 14, 19, 31}));
    EXPECT_EQ(rig.frame(2, 0).matrix(), kGrey);

    rig.configure({{"ccms.3", {1, 0, 0, 0, 1, 0, 0, 0, 1}}, {"ccms.1.5", {9, -0.5, 0, 0, 9, -0.25, 0.125, 0, 9}}});
    // The ratio 3 comes first in this list, so a ratio of 1 is taken as lying before it and gets
    // the identity matrix.
    EXPECT_EQ(rig.frame(1, 20).matrix(), kIdentity) << "the list is not sorted";
}

TEST(ColorCorrection, TheColourWeightIsSmoothedOverAcceptedFrames) {
    CorrectionRig rig({{"half_time_color_weight", 2}, {"max_runs_per_second", 0.5}});
    // Without an accepted frame time nothing goes out, although gains and SNR are there.
    EXPECT_FALSE(rig.feed("awb_gains", kUnityGains).feed("snr_at_median", 20.f).run().published("regs_out"));
    EXPECT_EQ(rig.frame(1, 20).matrix(), kIdentity);
    EXPECT_FALSE(rig.frame(1, 0).published("regs_out"));
    // Two seconds after the accepted frame, one half time has passed and the weight has dropped
    // from 1 to 0.5: (0 + 37) / 2 = 18.5, rounded to 19.
    EXPECT_EQ(rig.frame(1, 0).matrix(), (Matrix{41, 19, 4, 10, 50, 4, 10, 19, 35}));
}

TEST(ColorCorrection, ColourOffIsGreyAtOnceEvenWhenDisabled) {
    CorrectionRig rig({{"enable", -3}, {"lut_en", 1}});
    // This is a plain run, not a frame: switching colour off must not wait for the rate limit. The
    // block is enabled for it, since a disabled one could not turn the picture grey.
    EXPECT_EQ(rig.feed("color_enabled", false).run().registers(), program(1, 1, kGrey, 0));
    rig.withdraw("color_enabled");
    // With nothing on the port the last value still holds, so the picture stays grey until true
    // arrives.
    EXPECT_EQ(rig.frame(1, 20).matrix(), kGrey);
    rig.feed("color_enabled", true);
    EXPECT_EQ(rig.frame(1, 20).registers(), program(0, 1, kIdentity, 0));
}

TEST(ColorCorrection, BadInputIsLoggedOnceIn256AndLeavesNoTrace) {
    CorrectionRig rig(Config(kTwoMatrices) += {{"half_time_color_weight", 10}});
    rig.frame(1, 20);
    // The ratio 2 / 0.5 = 4 is used in spite of the warning. The NaN must stay out of the smoothed
    // weight, which would otherwise not return to a number, so colour remains full.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(rig.frame({0.5f, 1, 2}, NAN).matrix(), kSecondMatrix);
    EXPECT_THAT(take_log(), testing::UnorderedElementsAre(Logged(2, "Invalid value of snr_at_median: nan\n"),
                                                          Logged(2, "Invalid wb gains - awb.b: 2 awb.r 0.5\n")));

    // Gains of 0 / 0 yield no ratio, so there is nothing to choose a matrix by.
    EXPECT_FALSE(rig.frame({0, 0, 0}, 20).published("regs_out"));
    for (char const* port : {"awb_gains", "snr_at_median", "frame_time_in"}) {
        // Full colour here shows that the input missing in the round before did not disturb the
        // weight. With a half time of 10 seconds, a disturbance would still be visible.
        ASSERT_EQ(rig.frame(1, 20).matrix(), kFirstMatrix);
        EXPECT_FALSE(rig.feed("frame_time_in", frame_time(0)).withdraw(port).run().published("regs_out")) << port;
    }
}

TEST(ColorCorrection, FallsBackOnTheIdentityMatrix) {
    // Built without a configuration of the test's own, the block logs nothing, so it does not need
    // the fallback.
    BlockRig const tuned("ColorCorrection");
    EXPECT_THAT(take_log(), IsEmpty());

    CorrectionRig rig;
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, "Configured to use CCM, but no CCMs were found. Using unity CCM"),
                                        Logged(4, "Using unity CCM.\n")));
    rig.configure(Config(kTwoMatrices) += {{"debug.use_unity_ccm", true}});
    EXPECT_THAT(take_log(), ElementsAre(Logged(4, "Using unity CCM.\n")));
    EXPECT_EQ(rig.frame(2, 20).matrix(), kIdentity);
}

class ColorCorrectionLut : public testing::Test {
protected:
    using Table = std::function<float(int)>;

    // One record of the file: the ratio, then the highlight table, then the base table, as raw
    // floats in the machine's byte order.
    static std::string record(float ratio, Table const& highlight, Table const& base) {
        std::vector<float> floats{ratio};
        for (Table const& values : {highlight, base}) {
            for (int i = 0; i < kTableValues; ++i) floats.push_back(values(i));
        }
        return {reinterpret_cast<char const*>(floats.data()), floats.size() * sizeof(float)};
    }

    static std::string flat_record(float ratio, float value) {
        auto const flat = [value](int) { return value; };
        return record(ratio, flat, flat);
    }

    /// With a new file of these bytes, and full colour at every node.
    Config with_file(std::string const& bytes, Config const& overrides = {}) {
        Config config{{"lut_en", 1},
                      {"filename", folder_.write(std::to_string(files_++), bytes)},
                      {"luminance_map", {0, 1000}},
                      {"local_color_weights", {1, 1}},
                      {"highlight_lut_weights", {0, 1}}};
        return config += overrides;
    }

    TempDir folder_;
    int files_ = 0;
};

TEST_F(ColorCorrectionLut, ThePackedTableIsTheBlendOfFourTables) {
    auto const pattern = [](int stride) { return [stride](int i) { return static_cast<float>(i * stride % 1021); }; };
    // The ratio 1.25 lies between the middle records, so the flat ones at 0.5 and 3 must not
    // contribute. The strides differ to make a mix-up of tables visible, and values stay below
    // 1021, within 12 signed bits.
    CorrectionRig rig(with_file(flat_record(0.5f, 0) + record(1, pattern(7), pattern(101)) +
                                    record(2, pattern(331), pattern(577)) + flat_record(3, 0),
                                {{"luminance_map", {0, 1000}}, {"local_color_weights", {0.01, 0.999}}}));
    std::vector<int> const values = rig.lut(1.25f, 8);
    // With a table in use the matrix is grey, and the weight is the colour weight in 128ths: 8 /
    // 20 * 128 = 51.2, cut to 51.
    EXPECT_EQ(rig.registers(), program(1, 0, kGrey, 51));

    constexpr int kLevels[] = {-64, 0, 32, 64, 96, 128, 192, 256, 384, 512, 640, 768, 896, 1024};
    auto const highlight = [&](int i) { return 0.75 * pattern(7)(i) + 0.25 * pattern(331)(i); };
    auto const base = [&](int i) { return 0.75 * pattern(101)(i) + 0.25 * pattern(577)(i); };
    for (int i = 0; i < kTableValues; ++i) {
        int const node = i / 3;
        // The first channel varies fastest over the 14 levels, the third slowest. This is the luma
        // of the node's input colour, which decides how much colour is kept there.
        double const input = 0.299 * kLevels[node % 14] + 0.587 * kLevels[node / 14 % 14] + 0.114 * kLevels[node / 196];
        // The share of colour is stored in 8 bits and cut, not rounded, hence the floor.
        double const kept = std::floor(255 * (0.01 + 0.989 * std::clamp(input / 1000, 0.0, 1.0))) / 255;
        double const luma =
            0.299 * highlight(3 * node) + 0.587 * highlight(3 * node + 1) + 0.114 * highlight(3 * node + 2);
        // The pull towards grey uses the luma of the highlight table alone. The tolerance is half
        // a step for rounding, plus a little for float arithmetic.
        ASSERT_NEAR(values[i], luma + kept * (0.4 * highlight(i) + 0.6 * base(i) - luma), 0.501) << i;
    }
}

TEST_F(ColorCorrectionLut, ValuesAreTruncatedAfterAddingAHalfAndWrapAt12Bits) {
    // -2 + 0.5 = -1.5 is cut towards zero to -1. 2048 sets just the sign bit, and 4096 lies above
    // the 12 bits. 1e20 stops at the largest int, whose low 12 bits are all ones, read as -1.
    std::pair<float, int> const cases[] = {{2.5f, 3}, {-1, 0},     {-2, -1},    {2048, -2048},
                                           {4096, 0}, {1e20f, -1}, {-1e20f, 0}, {NAN, 0}};
    for (auto const& [value, expected] : cases) {
        CorrectionRig rig(with_file(flat_record(1, value)));
        EXPECT_THAT(rig.lut(7, 20), Each(expected)) << value;
    }
}

TEST_F(ColorCorrectionLut, OfEqualRatiosTheLastCountsAndTheHighlightWeightIsLimited) {
    auto const flat = [](float value) { return [value](int) { return value; }; };
    CorrectionRig rig(
        with_file(flat_record(1, 1) + flat_record(2, 2) + record(2, flat(30), flat(20)) + flat_record(3, 4),
                  {{"highlight_lut_weights", {-1, 2}}}));
    // Taken as they are, weights of -1 and 2 would give 10 and 40. Limited to 0 and 1, they select
    // the base table and then the highlight table.
    EXPECT_THAT(rig.lut(2, 0), Each(20));
    EXPECT_THAT(rig.lut(2, 20), Each(30));
}

TEST_F(ColorCorrectionLut, BuffersAreUsedOnArrivalOrOldestFirstFromTheCache) {
    CorrectionRig rig(with_file(flat_record(1, 0)));
    table const first = rig.new_table(kTableBytes + 1, 0xa5);
    table const second = rig.new_table(kTableBytes);
    // Without the cache, a buffer that arrives in a run with no accepted frame is not kept for the
    // next one.
    rig.feed("lut_in", first).run();
    EXPECT_FALSE(rig.frame(1, 20).published("regs_out"));

    rig.configure(with_file(flat_record(1, 0), {{"cache_qtables", true}}));
    rig.feed("lut_in", first).run().feed("lut_in", second).run();
    // The buffer comes back with its own pointer and size, one byte more than needed, and that
    // last byte must remain untouched.
    EXPECT_THAT(rig.frame(1, 20).output<table>("lut_out"), testing::FieldsAre(kTableBytes + 1, first.data));
    EXPECT_EQ(first.data[kTableBytes], 0xa5);
    EXPECT_EQ(rig.frame(1, 20).output<table>("lut_out").data, second.data);
    EXPECT_FALSE(rig.frame(1, 20).published("lut_out"));

    take_log();
    table const small = rig.new_table(kTableBytes - 1, 0xa5);
    // One buffer is a byte short and the other has no memory. Neither may be written or passed on,
    // and the registers wait as well.
    for (table const& unusable : {small, table{kTableBytes, nullptr}}) {
        rig.feed("lut_in", unusable);
        EXPECT_FALSE(rig.frame(1, 20).published("lut_out"));
        EXPECT_FALSE(rig.published("regs_out"));
    }
    EXPECT_EQ(small.data[0], 0xa5);
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, HasSubstr("12347 bytes"))));
}

TEST_F(ColorCorrectionLut, ARejectedConfigurationLeavesTheOldTableInUse) {
    std::string const good = flat_record(1, 9);
    std::vector<double> const none;
    std::string const unsorted = "Color correction data should be sorted on rb ratio.";
    // Each case breaks one thing, and the message shows which check stopped it. The file size must
    // match whole records exactly, so one byte more or less is refused.
    std::pair<Config, std::string> const cases[] = {
        {with_file(good, {{"filename", "/no/such/file"}}), "Failed to open file /no/such/file"},
        {with_file(good + 'x'), "Invalid file format " + folder_.path()},
        {with_file(good.substr(1)), "Invalid file format " + folder_.path()},
        {with_file(""), "Failed to mmap file " + folder_.path()},
        {with_file(good + flat_record(0.8f, 9)), unsorted},
        {with_file(flat_record(NAN, 9)), unsorted},
        {with_file("", {{"snr_map", none}}), "Invalid configuration: snr_map must have at least one element."},
        {with_file(good, {{"global_color_weights", none}}),
         "Invalid configuration: global_color_weights must have same number of elements as snr_map."},
        {with_file(good, {{"luminance_map", none}}),
         "Invalid configuration: luminance_map must have at least one element."},
        {with_file(good, {{"local_color_weights", none}}),
         "Invalid configuration: local_color_weights must have same number of elements as luminance_map."},
        {with_file(good, {{"highlight_lut_weights", none}}),
         "Invalid configuration: highlight_lut_weights must have same number of elements as snr_map."},
        {with_file(good, {{"ccms.1.5", {1, 0, 0, 0, 1, 0, 0, 0}}}), "All CCMs must have 9 elements."},
        {with_file(good, {{"ccms.abc", none}}), "stof"},
    };
    CorrectionRig rig(with_file(flat_record(1, 100) + flat_record(2, 200)));
    for (auto const& [config, message] : cases) {
        EXPECT_THAT([&] { rig.configure(config); },
                    testing::ThrowsMessage<std::invalid_argument>(testing::StartsWith(message)));
    }
    // Halfway between the 100 and 200 of the first configuration: none of the rejected ones
    // replaced its tables, not even those whose file was good.
    EXPECT_THAT(rig.lut(1.5f, 20), Each(150));
}

}  // namespace
