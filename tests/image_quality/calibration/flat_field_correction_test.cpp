#include <cmath>

#include "tests/image_quality/calibration/calibration_words.h"
#include "tests/support/block_rig.h"

namespace {

using namespace calibration_test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

std::string header(std::uint32_t first_factor, std::uint32_t second_factor, std::uint32_t shift) {
    return little_endian({2, 11, 12, 13, 14, first_factor, second_factor, shift});
}

class FlatFieldCorrectionTest : public testing::Test {
protected:
    void write(std::string const& bytes) { folder_.write("ffc", bytes); }

    TempDir folder_;
    std::string path_ = folder_.path() + "/ffc";
    BlockRig rig_{"FlatFieldCorrection", {{"ffc_data_file", path_}}};
};

TEST_F(FlatFieldCorrectionTest, TheFirstUsableBufferStartsTheCorrection) {
    write(header(kOne, kOne, 0) + "table");
    EXPECT_FALSE(rig_.feed("exposure_0", sensor_exposure{0.01f, 2.5f}).run().published("regs_out"));
    EXPECT_FALSE(rig_.withdraw("table_in").run().published("regs_out"));
    EXPECT_FALSE(rig_.feed("table_in", table{8, nullptr}).run().published("table_out"));

    table const buffer = rig_.new_table(8, '.');
    std::vector<RegisterField> const first_list{
        {0x82100, 2560, 0, 17, 0}, {0x82104, 1, 0, 17, 0},   {0x820c0, 1, 4, 4, 0},      {0x820c0, 1, 0, 0, 0},
        {0x820c0, 0, 30, 30, 0},   {0x820c0, 0, 29, 29, 0},  {0x820c0, 0, 24, 26, 0},    {0x820c0, 0, 3, 3, 0},
        {0x820c0, 1, 2, 2, 0},     {0x820c0, 0, 1, 1, 0},    {0x820e8, 4095, 16, 31, 0}, {0x820e8, 0, 0, 15, 0},
        {0x82108, 1024, 0, 17, 0}, {0x8210c, 1024, 0, 17, 0}};
    EXPECT_EQ(rig_.feed("table_in", buffer).run().registers(), first_list);
    EXPECT_EQ(rig_.output<table>("table_out").data, buffer.data);

    rig_.reconfigure({{"ffc_data_file", "elsewhere"}});
    rig_.feed("table_in", rig_.new_table(8)).feed("exposure_1", sensor_exposure{0.01f, 4}).run();
    EXPECT_EQ(rig_.registers(), (std::vector<RegisterField>{{0x82100, 2560, 0, 17, 0}, {0x82104, 4096, 0, 17, 0}}));
    EXPECT_FALSE(rig_.published("table_out"));
    EXPECT_THAT(take_log(), IsEmpty());
}

TEST_F(FlatFieldCorrectionTest, GainIsRelativeToTheReferenceAndShifted) {
    struct Case {
        std::uint32_t first_factor, second_factor, shift;
        float gain;
        std::uint32_t code;
    };
    for (Case const& c : std::initializer_list<Case>{{kOne, 2 * kOne, 0, 1, 512},
                                                     {kOne / 2, kOne / 2, 0, 1, 4096},
                                                     {kOne, kOne, 2, 2.5f, 640},
                                                     {kOne, kOne, 0, 100.4f / 1024, 100},
                                                     {kOne, kOne, 0, 100.5f / 1024, 101},
                                                     {kOne, kOne, 0, 256, 1 << 18},
                                                     {kOne, kOne, 0, INFINITY, 0x7fffffff},
                                                     {kOne, kOne, 0, NAN, 0},
                                                     {kOne, kOne, 32, 1, 0}}) {
        write(header(c.first_factor, c.second_factor, c.shift));
        rig_.recreate();
        rig_.feed("table_in", rig_.new_table(4)).feed("exposure_1", sensor_exposure{0.01f, c.gain}).run();
        EXPECT_EQ(rig_.field("regs_out", 0x82104, 0, 17), c.code) << c.gain;
        EXPECT_EQ(rig_.field("regs_out", 0x82100, 0, 17), 1U) << "the code of an absent exposure is not shifted";
    }
}

TEST_F(FlatFieldCorrectionTest, ATableLongerThanTheBufferIsCutAndReported) {
    for (auto [payload, sent] : {std::pair{"", "...."}, {"ab", "ab.."}, {"abcd", "abcd"}, {"abcde", "abcd"}}) {
        write(header(kOne, kOne, 0) + payload);
        rig_.recreate();
        ASSERT_TRUE(rig_.feed("table_in", rig_.new_table(4, '.')).run().published("table_out"));
        EXPECT_EQ(as_text(rig_.output<table>("table_out").bytes()), sent);
        EXPECT_EQ(rig_.published("calibration_error_out"), std::string(payload).size() > 4) << payload;
    }
    auto const& error = rig_.output<std::string>("calibration_error_out");
    EXPECT_THAT(error, HasSubstr(path_));
    EXPECT_THAT(take_log(), ElementsAre(Logged(1, error)));
}

TEST_F(FlatFieldCorrectionTest, AnUnsupportedFileThrowsAndIsTriedAgain) {
    table const buffer = rig_.new_table(4, '.');
    for (std::string const& bytes :
         {std::string(), header(kOne, kOne, 0).substr(0, 31), little_endian({3, 0, 0, 0, 0, kOne, kOne, 0, 7}),
          header(0, kOne, 0) + "x", header(kOne, 0, 0) + "x"}) {
        write(bytes);
        EXPECT_THAT([&] { rig_.feed("table_in", buffer).run(); },
                    Throws<std::runtime_error>("Unsupported file format"));
        EXPECT_FALSE(rig_.published("table_out") || rig_.published("regs_out"));
    }

    write(header(kOne, kOne, 0));
    EXPECT_EQ(rig_.feed("exposure_0", sensor_exposure{0.01f, 1}).run().registers().size(), 14U);
    EXPECT_EQ(as_text(buffer.bytes()), "....");
}

TEST_F(FlatFieldCorrectionTest, AMissingFileSwitchesTheBlockOffForGood) {
    std::string const message = "Missing unit production calibration: File " + path_ + " does not exist.";
    rig_.feed("table_in", rig_.new_table(4)).run();
    EXPECT_EQ(rig_.fresh_output<std::string>("calibration_error_out"), message);
    EXPECT_FALSE(rig_.published("table_out") || rig_.published("regs_out"));

    write(header(kOne, kOne, 0));
    rig_.reconfigure({});
    rig_.feed("table_in", rig_.new_table(4)).run();
    EXPECT_FALSE(rig_.published("table_out") || rig_.published("regs_out") || rig_.published("calibration_error_out"));
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, message)));
}

TEST_F(FlatFieldCorrectionTest, Ports) {
    EXPECT_THAT(rig_.inputs(),
                ElementsAre("table_in:table", "exposure_0:sensor_exposure", "exposure_1:sensor_exposure"));
    EXPECT_THAT(rig_.outputs(), ElementsAre("table_out:table", "regs_out:pxu_reglist", "calibration_error_out:string"));
}

}  // namespace
