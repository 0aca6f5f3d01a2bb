#include <cmath>

#include "tests/image_quality/calibration/calibration_words.h"
#include "tests/support/block_rig.h"
#include "tests/support/heap_count.h"
#include "vestra/algo_helpers.h"

namespace {

using namespace calibration_test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

std::string file_header(std::uint32_t profiles) { return little_endian({0, profiles, 0, 1919, 0, 1079}); }

/// At an analogue gain of 2.
std::string profile(std::uint32_t total_gain, Words entries) {
    entries.push_back(kEnd);
    return little_endian({2 * kOne, total_gain * kOne / 2, static_cast<std::uint32_t>(entries.size())}) +
           little_endian(entries);
}

/// The table of each gain holds one defect, in the column of that number.
std::string three_profiles() {
    return file_header(3) + profile(1, {defect(1, 0)}) + profile(4, {defect(4, 0)}) + profile(16, {defect(16, 0)});
}

Vestra::Settings with_files(std::vector<std::string> const& paths, Vestra::Settings const& more = {}) {
    std::vector<bool> const unflipped(paths.size());
    std::vector<double> const zeros(paths.size());
    Vestra::Settings config{{"cache_qtables", false},
                            {"calibration_area", {0, 0, 1920, 1080}},
                            {"calibration_adjustment.hflip", unflipped},
                            {"calibration_adjustment.vflip", unflipped},
                            {"calibration_adjustment.offset_left", zeros},
                            {"calibration_adjustment.offset_top", zeros},
                            {"calibration_adjustment.padding_right", zeros},
                            {"dpc_data_files", paths}};
    return config += more;
}

BlockRig& run_at_gain(BlockRig& rig, float gain) {
    return rig.feed("snr_at_median", 20.0f).feed("sensor_exposure", sensor_exposure{0.01f, gain}).run();
}

/// The words that the last run wrote into a zeroed buffer; none when it sent no table.
Words sent_table(BlockRig const& rig, std::string const& port = "table_out_0") {
    auto const bytes = rig.fresh_output<table>(port).value_or(table{}).bytes();
    Words words(bytes.size() / 4);
    for (std::size_t i = 0; i < words.size() * 4; ++i) words[i / 4] |= std::uint32_t{bytes[i]} << (i % 4 * 8);
    while (!words.empty() && words.back() == 0) words.pop_back();
    return words;
}

Words table_at_gain(BlockRig& rig, float gain, std::uint32_t buffer_size = 64) {
    return sent_table(run_at_gain(rig.feed("table_in_0", rig.new_table(buffer_size)), gain));
}

TEST(SensorCorrection, SendsTheTableForTheGainWhenTheChoiceChanges) {
    TempDir folder;
    BlockRig rig("SensorCorrection", with_files({folder.write("dpc", three_profiles())}));
    EXPECT_EQ(rig.fresh_output<std::string>("calibration_error_out"), "");

    for (auto const& [gain, sent] :
         {std::pair{0.5f, Words{1, kEnd}}, {1, {}}, {4, {4, kEnd}}, {4.0001f, {16, kEnd}}, {20, {}}, {2, {4, kEnd}}}) {
        EXPECT_EQ(table_at_gain(rig, gain), sent) << gain;
        EXPECT_TRUE(rig.published("regs_out"));
    }

    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(table_at_gain(rig, -1), (Words{1, kEnd}));
        ASSERT_EQ(table_at_gain(rig, NAN), (Words{16, kEnd}));
    }
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, "Invalid sensor gain: -1\n")));
}

TEST(SensorCorrection, EachFileHasItsOwnAreaFlipsAndPorts) {
    TempDir folder;
    std::string const path =
        folder.write("dpc", file_header(1) + profile(1, {defect(1887, 4), defect(1888, 4), defect(8, 1074)}));
    BlockRig rig("SensorCorrection",
                 with_files({path, path, path}, {{"calibration_area", {8, 4, 1904, 1072}},
                                                 {"calibration_adjustment.hflip", std::vector{false, true, false}},
                                                 {"calibration_adjustment.vflip", std::vector{false, false, true}},
                                                 {"calibration_adjustment.offset_left", {8, 0, 0}},
                                                 {"calibration_adjustment.offset_top", {2, 0, 0}},
                                                 {"calibration_adjustment.padding_right", {16, 0, 0}}}));
    for (char const* port : {"table_in_0", "table_in_1", "table_in_2"}) rig.feed(port, rig.new_table(64));
    run_at_gain(rig, 1);
    EXPECT_EQ(sent_table(rig, "table_out_0"), (Words{defect(1887, 2), kEnd}));
    EXPECT_EQ(sent_table(rig, "table_out_1"), (Words{defect(23, 0), defect(24, 0), defect(1903, 1070), kEnd}));
    EXPECT_EQ(sent_table(rig, "table_out_2"), (Words{defect(0, 1), defect(1879, 1071), defect(1880, 1071), kEnd}));
}

TEST(SensorCorrection, WaitsForTheSnrAndABufferForEveryFile) {
    TempDir folder;
    std::string const path = folder.write("dpc", three_profiles());
    BlockRig rig("SensorCorrection", with_files({path, path}));
    EXPECT_FALSE(
        rig.feed("table_in_0", rig.new_table(8)).feed("table_in_1", rig.new_table(8)).run().published("regs_out"));
    EXPECT_THAT(table_at_gain(rig, 1), IsEmpty()) << "without the cache, the second file's buffer is gone";
    EXPECT_FALSE(rig.published("regs_out"));

    BlockRig caching("SensorCorrection", with_files({path}, {{"cache_qtables", true}}));
    table const older = caching.new_table(8);
    table const newer = caching.new_table(8);
    caching.feed("table_in_0", older).run().feed("table_in_0", newer).run();
    EXPECT_EQ(run_at_gain(caching, 1).output<table>("table_out_0").data, older.data);
    EXPECT_TRUE(run_at_gain(caching, 1).published("regs_out"));
    caching.reconfigure({});
    EXPECT_EQ(run_at_gain(caching, 4).output<table>("table_out_0").data, newer.data);
    EXPECT_FALSE(run_at_gain(caching, 4).published("regs_out"));
}

TEST(SensorCorrection, ATableTooLongForItsBufferStillEndsInTheTerminator) {
    TempDir folder;
    BlockRig rig("SensorCorrection",
                 with_files({folder.write("dpc", file_header(2) + profile(1, {1, 2}) + profile(4, {1, 2, 3}))}));
    EXPECT_EQ(table_at_gain(rig, 1, 12), (Words{1, 2, kEnd}));
    EXPECT_THAT(take_log(), IsEmpty());

    EXPECT_THAT(table_at_gain(rig, 4, 3), IsEmpty());
    EXPECT_FALSE(rig.published("table_out_0"));
    EXPECT_EQ(table_at_gain(rig, 4, 15), (Words{1, 2, kEnd}));
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, HasSubstr("Unusable")), Logged(1, HasSubstr("left out: 1\n"))));
}

TEST(SensorCorrection, ADamagedFileIsReportedAndReplacedByATableWithoutDefects) {
    std::string const not_covered = "Calibration area is not covered by the table area. Table: ";
    std::pair<std::string, std::string> const cases[] = {
        {file_header(1).substr(0, 23), "Invalid DPC file header."},
        {little_endian({kEnd, 0, 0, 1919, 0, 1079}), "Invalid DPC file format: 4294967295"},
        {little_endian({0, 0, kEnd, 1918, 2, 1079}), not_covered + "[-1, 2, 1918, 1079] Calib: [0, 0, 1919, 1079]"},
        {little_endian({0, 0, 0, 1919, 0, 1078}), not_covered + "[0, 0, 1919, 1078] Calib: [0, 0, 1919, 1079]"},
        {file_header(0x7fffffff) + little_endian({kOne, kOne}), "Invalid DPC profile header."},
        {file_header(1) + little_endian({kOne, kOne, 2, kEnd}) + "abc", "Invalid DPC profile data."},
        {file_header(1) + little_endian({kOne, kOne, 0x40000001, kEnd}), "Invalid DPC profile data."},
        {file_header(1) + profile(1, {defect(1, 1, 74)}), "Invalid DPC profile data."},
        {file_header(1) + little_endian({kOne, kOne, 0}), "Invalid DPC profile termination."},
        {file_header(1) + little_endian({kOne, kOne, 2, kEnd, 5}), "Invalid DPC profile termination."},
    };
    TempDir folder;
    for (auto const& [bytes, message] : cases) {
        BlockRig rig("SensorCorrection",
                     with_files({folder.write("dpc", bytes)}, {{"calibration_adjustment.hflip", std::vector{true}}}));
        EXPECT_EQ(rig.fresh_output<std::string>("calibration_error_out"), message);
        EXPECT_THAT(take_log(), ElementsAre(Logged(1, message + '\n')));
        EXPECT_EQ(table_at_gain(rig, 8), Words{kEnd}) << message;
        EXPECT_TRUE(rig.published("regs_out"));
    }
}

TEST(SensorCorrection, ErrorsOfAllFilesAreJoinedAndAFileWithoutProfilesSendsNothing) {
    TempDir folder;
    std::string const absent = folder.path() + "/absent";
    std::string const missing = "Missing unit production calibration: File " + absent + " does not exist.";
    BlockRig rig("SensorCorrection",
                 with_files({absent, folder.write("none", file_header(kEnd)), folder.write("empty", "")}));
    EXPECT_EQ(rig.fresh_output<std::string>("calibration_error_out"), missing + "\nInvalid DPC file header.");
    EXPECT_THAT(take_log(), ElementsAre(Logged(3, missing + '\n'), Logged(1, "Invalid DPC file header.\n")));

    rig.feed("table_in_1", rig.new_table(8)).feed("table_in_2", rig.new_table(8));
    EXPECT_EQ(table_at_gain(rig, 1), Words{kEnd});
    EXPECT_FALSE(rig.published("table_out_1"));
    EXPECT_TRUE(rig.published("regs_out"));
}

TEST(SensorCorrection, AReloadSendsItsTablesAndKeepsWhatAFaultLeaves) {
    TempDir folder;
    BlockRig rig("SensorCorrection", with_files({folder.write("dpc", three_profiles())}));
    auto const reload = [&](std::string const& bytes) {
        folder.write("dpc", bytes);
        rig.reconfigure({});
        return rig.fresh_output<std::string>("calibration_error_out");
    };
    EXPECT_EQ(table_at_gain(rig, 1), (Words{1, kEnd}));

    EXPECT_EQ(reload(file_header(2) + profile(2, {7})), "Invalid DPC profile header.");
    EXPECT_EQ(table_at_gain(rig, 1), (Words{7, kEnd}));
    EXPECT_EQ(table_at_gain(rig, 4), Words{kEnd});

    EXPECT_EQ(reload(file_header(1) + profile(2, {8}) + "unread"), "");
    EXPECT_EQ(table_at_gain(rig, 4), (Words{8, kEnd}));

    EXPECT_EQ(reload(""), "Invalid DPC file header.");
    EXPECT_EQ(table_at_gain(rig, 1), (Words{8, kEnd}));
    EXPECT_EQ(table_at_gain(rig, 4), Words{kEnd});
}

TEST(SensorCorrection, ARejectedConfigurationChangesNothing) {
    TempDir folder;
    std::string const path = folder.write("dpc", three_profiles());
    BlockRig rig("SensorCorrection", with_files({path}, {{"en_xtalk", 1}}));
    table_at_gain(rig, 1);

    EXPECT_THAT(([&] {
                    rig.reconfigure(with_files({path, path}, {{"en_xtalk", 0}}));
                }),
                Throws<std::runtime_error>("Changing number of DPC tables runtime is not supported"));
    EXPECT_THROW(rig.reconfigure({{"en_xtalk", 0}, {"dpc_data_files", std::vector{path, path}}}), std::invalid_argument)
        << "the lists are checked before the number of files";
    EXPECT_THROW(rig.reconfigure({{"en_xtalk", 0}, {"calibration_area", {0, 0, 1920}}}), std::invalid_argument);
    for (std::string const list : {"hflip", "vflip", "offset_left", "offset_top", "padding_right"}) {
        EXPECT_THROW(rig.reconfigure({{"calibration_adjustment." + list, std::vector<double>{}}}),
                     std::invalid_argument);
    }

    EXPECT_THAT(table_at_gain(rig, 1), IsEmpty());
    EXPECT_EQ(rig.field("regs_out", 0x8a098, 0, 0), 1U);
}

snr_rgb green_noise(std::vector<float> signal, std::vector<float> temporal) {
    return {.g = {std::move(signal), {}, std::move(temporal)}};
}

TEST(SensorCorrection, TheRegisterListHasItsRecordsInOrder) {
    BlockRig rig("SensorCorrection", {{"en_auto_dpc", 5},
                                      {"en_xtalk", -1},
                                      {"xtalk_noise_bias", 2},
                                      {"xtalk_reldiff_thr", 200},
                                      {"xtalk_absdiff_thr", 77},
                                      {"snp_switch_level", 12}});
    std::vector<RegisterField> expected{
        {0x8a010, 1, 0, 0, 0},     {0x8a098, 0, 0, 0, 0},    {0x8a0a8, 100, 0, 10, 0},   {0x8a0a8, 1073, 11, 21, 0},
        {0x8a0b0, 2, 0, 11, 0},    {0x8a0b0, 6, 12, 23, 0},  {0x8a0b8, 4, 0, 11, 0},     {0x8a0b8, 3, 12, 23, 0},
        {0x8a068, 1, 0, 0, 0},     {0x8a06c, 1, 0, 0, 0},    {0x8a030, 1, 20, 20, 0},    {0x8a030, 1, 19, 19, 0},
        {0x8a030, 96, 9, 17, 0},   {0x8a030, 1, 18, 18, 0},  {0x8a030, 96, 0, 8, 0},     {0x8a018, 250, 12, 23, 0},
        {0x8a010, 1, 2, 3, 0},     {0x8a010, 1, 4, 5, 0},    {0x8a018, 250, 0, 11, 0},   {0x8a010, 0, 1, 1, 0},
        {0x8a020, 125, 0, 11, 0},  {0x8a020, 31, 16, 20, 0}, {0x8a028, 0, 0, 11, 0},     {0x8a098, 1, 1, 1, 0},
        {0x8a098, 32, 2, 9, 0},    {0x8a098, 1, 12, 12, 0},  {0x8a098, 2047, 15, 25, 0}, {0x8a0a0, 1, 23, 23, 0},
        {0x8a0a0, 200, 16, 22, 0}, {0x8a0a0, 77, 0, 12, 0},  {0x8a078, 10, 0, 11, 0},    {0x8a078, 2, 22, 24, 0},
        {0x8a078, 6, 16, 21, 0},   {0x8a078, 2, 25, 27, 0},  {0x8a088, 10, 0, 11, 0},    {0x8a088, 3, 22, 24, 0},
        {0x8a088, 6, 16, 21, 0},   {0x8a088, 3, 25, 27, 0},  {0x8a068, 15, 5, 8, 0},     {0x8a068, 0, 4, 4, 0},
        {0x8a068, 0, 3, 3, 0},     {0x8a068, 0, 2, 2, 0},    {0x8a068, 0, 1, 1, 0},      {0x8a068, 2, 13, 16, 0},
        {0x8a068, 2, 9, 12, 0},    {0x8a07c, 10, 0, 11, 0},  {0x8a07c, 2, 22, 24, 0},    {0x8a07c, 6, 16, 21, 0},
        {0x8a07c, 2, 25, 27, 0},   {0x8a08c, 10, 0, 11, 0},  {0x8a08c, 3, 22, 24, 0},    {0x8a08c, 6, 16, 21, 0},
        {0x8a08c, 3, 25, 27, 0},   {0x8a06c, 4, 5, 8, 0},    {0x8a06c, 0, 4, 4, 0},      {0x8a06c, 0, 3, 3, 0},
        {0x8a06c, 1, 2, 2, 0},     {0x8a06c, 1, 1, 1, 0},    {0x8a06c, 2, 13, 16, 0},    {0x8a06c, 2, 9, 12, 0}};
    rig.feed("snr_in", green_noise({0, 100, 500, 2047}, {1, 3, 2, 1.5f})).feed("snr_at_median", 10.0f).run();
    EXPECT_EQ(rig.registers(), expected);

    expected[8].value = expected[9].value = 0;
    expected.erase(expected.begin() + 2, expected.begin() + 8);
    EXPECT_EQ(rig.withdraw("snr_in").feed("snr_at_median", 12.0f).run().registers(), expected);

    for (int i = 0; i < 256; ++i) ASSERT_EQ(rig.feed("snr_at_median", NAN).run().registers(), expected);
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, "Invalid median SNR: nan\n")));
}

/// The values of the crosstalk model's records, which follow the two switches, for `noise` at 20 dB.
Words crosstalk_model(BlockRig& rig, snr_rgb const& noise) {
    auto const records = rig.feed("snr_in", noise).feed("snr_at_median", 20.0f).run().registers();
    Words values;
    for (std::size_t i = 0; i + 54 < records.size(); ++i) values.push_back(records[2 + i].value);
    return values;
}

TEST(SensorCorrection, TheCrosstalkModelFollowsTheFirstPeakOrIsLeftOut) {
    BlockRig rig("SensorCorrection", {{"xtalk_noise_bias", 1}});
    auto const model = [&](snr_rgb const& noise) { return crosstalk_model(rig, noise); };
    EXPECT_EQ(model(green_noise({0, 47, 2047}, {2, 5, 5})), (Words{47, 1047, 2, 5, 5, 5}));
    EXPECT_EQ(model(green_noise({0, 4094}, {0, 4094})), (Words{2047, 2047, 0, 2047, 2047, 2047}));
    for (snr_rgb const& noise :
         {green_noise({}, {}), green_noise({}, {1}), green_noise({0, 1}, {1}), green_noise({0}, {1, 2})}) {
        EXPECT_THAT(model(noise), IsEmpty());
    }
    EXPECT_THAT(take_log(), IsEmpty());

    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(model(green_noise({-1, 2047}, {4, 2})), (Words{0, 1023, 4, 4, 3, 2}));
        ASSERT_THAT(model(green_noise({0, 2047}, {NAN, 2})), IsEmpty());
    }
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, "Invalid noise profile, s: [-1, 2047] n: [4, 2]\n")));
}

// The knots and levels of the crosstalk model are limited by the framework; NaN tells one framework from another.
TEST(SensorCorrection, LimitsComeFromTheFramework) {
    BlockRig rig("SensorCorrection", {{"xtalk_noise_bias", 1}});
    auto const model = [&](snr_rgb const& noise) { return crosstalk_model(rig, noise); };
    auto const limited = [](float value) {
        return static_cast<std::uint32_t>(AlgoHelpers::clip_vec({value}, 0, 2047).at(0));
    };
    // Beyond the peak at black the noise is unknown, and so is a peak's level without a signal.
    EXPECT_EQ(model(green_noise({0, 2047}, {5, NAN})), (Words{0, 1023, 5, 5, limited(NAN), limited(NAN)}));
    EXPECT_THAT(model(green_noise({NAN, 2047}, {5, 2})),
                ElementsAre(limited(NAN), limited(NAN), testing::_, testing::_, testing::_, testing::_));
    take_log();
}

TEST(SensorCorrection, TakesNoMemoryOnceWarm) {
    BlockRig rig("SensorCorrection");
    snr_rgb const noise = green_noise({0, 100, 500, 2047}, {1, 3, 2, 1.5f});
    rig.feed("snr_in", noise).feed("snr_at_median", 10.0f).run();
    std::vector<Vestra::Block*> const blocks = rig.block().get_blocks();

    rig.feed("snr_in", noise).feed("snr_at_median", 10.0f);
    std::uint64_t const before = heap_allocations();
    Vestra::FrameworkAccess::run_if_triggered(*blocks.front());
    EXPECT_EQ(heap_allocations(), before);
    EXPECT_EQ(rig.field("regs_out", 0x8a0a8, 11, 21), 1073U) << "the crosstalk model was sent";
}

TEST(SensorCorrection, PortsWithATablePairPerFile) {
    TempDir folder;
    std::string const path = folder.write("dpc", three_profiles());
    BlockRig const rig("SensorCorrection", with_files({path, path}));
    EXPECT_THAT(rig.inputs(), ElementsAre("snr_in:snr_rgb", "snr_at_median:float", "sensor_exposure:sensor_exposure",
                                          "table_in_0:table", "table_in_1:table"));
    EXPECT_THAT(rig.outputs(), ElementsAre("regs_out:pxu_reglist", "calibration_error_out:string", "table_out_0:table",
                                           "table_out_1:table"));
}

}  // namespace
