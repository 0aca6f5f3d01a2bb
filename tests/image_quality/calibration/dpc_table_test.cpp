#include "image_quality/calibration/dpc_table.h"

#include <climits>
#include <sstream>

#include "tests/image_quality/calibration/calibration_words.h"
#include "tests/support/environment.h"

namespace {

using namespace calibration_test;

constexpr DpcRectangle kSensor{0, 1919, 0, 1079};

Words flipped(Words const& entries, bool hflip, bool vflip) {
    return remap_dpc_table(entries, kSensor, kSensor, hflip, vflip);
}

TEST(DpcTable, EntriesAreCroppedAndShiftedToTheCalibrationArea) {
    DpcRectangle const area{8, 1911, 4, 1075};
    Words const entries{defect(8, 3),    defect(7, 4), defect(8, 4, 5), kEnd, defect(1911, 1075, 127), defect(1912, 9),
                        defect(9, 1076), kEnd};
    EXPECT_EQ(remap_dpc_table(entries, kSensor, area, false, false),
              (Words{defect(0, 0, 5), defect(1903, 1071, 127), kEnd}));

    EXPECT_EQ(remap_dpc_table(Words{defect(2, 5)}, {10, 1919, -1, 1079}, area, false, false),
              (Words{defect(4, 0), kEnd}));
    EXPECT_EQ(remap_dpc_table(Words{defect(10, 4), defect(1912, 4)}, kSensor, area, true, false),
              (Words{defect(1901, 0), kEnd}))
        << "the flip comes before the crop";
}

TEST(DpcTable, FlipsMirrorPositionsAndCodesAndKeepTheRasterOrder) {
    Words const entries{defect(10, 0, 9), defect(20, 0, 20), defect(30, 3, 21), kEnd};
    EXPECT_EQ(flipped(entries, true, false),
              (Words{defect(1899, 0, 22), defect(1909, 0, 10), defect(1889, 3, 21), kEnd}));
    EXPECT_EQ(flipped(entries, false, true),
              (Words{defect(30, 1076, 21), defect(10, 1079, 11), defect(20, 1079, 22), kEnd}));
    EXPECT_EQ(flipped(entries, true, true),
              (Words{defect(1889, 1076, 21), defect(1899, 1079, 22), defect(1909, 1079, 12), kEnd}));
}

TEST(DpcTable, FlippingTwiceGivesBackThePixelsAndTwoFlipsMakeTheDoubleOne) {
    Words every_code;
    for (std::uint32_t code = 0; code < 74; ++code)
        every_code.push_back(defect(code % 20 * 101, code / 20 * 359, code));
    every_code.push_back(kEnd);

    for (auto [hflip, vflip] : {std::pair{true, false}, {false, true}, {true, true}}) {
        Words const once = flipped(every_code, hflip, vflip);
        EXPECT_NE(once, every_code);
        EXPECT_EQ(flipped(once, hflip, vflip), every_code);
    }

    // Codes 20 and 22 are the exception.
    every_code.erase(every_code.begin() + 22);
    every_code.erase(every_code.begin() + 20);
    EXPECT_EQ(flipped(flipped(every_code, false, true), true, false), flipped(every_code, true, true));
}

TEST(DpcTable, WhatNoEntryCanHoldIsDropped) {
    struct Case {
        char const* what;
        std::uint32_t entry;
        DpcRectangle table_area, calibration_area;
        bool hflip, vflip;
    };
    constexpr DpcRectangle kHuge{0, UINT_MAX, 0, UINT_MAX};
    for (Case const& c : std::initializer_list<Case>{
             {"column beyond the mirror", defect(1920, 0), {8, 1919, 0, 1079}, kSensor, true, false},
             {"row beyond the mirror", defect(0, 1080), {0, 1919, 8, 1079}, kSensor, true, true},
             {"row beyond the table", defect(0, 1080), {0, 1919, -8, 1079}, kSensor, true, false},
             {"huge mirror", defect(1, 1), kHuge, kHuge, false, true},
             {"huge origin", defect(1, 1), {INT_MAX, UINT_MAX, 0, 9}, {INT_MIN, UINT_MAX, 0, 9}, false, false},
             {"shifted into the code", defect(8191, 0), kHuge, {-1, 9000, 0, 9}, false, false},
             {"shifted onto the terminator", defect(8190, 4095, 127), kHuge, {-1, 9000, 0, 9000}, false, false}}) {
        EXPECT_EQ(remap_dpc_table(Words{c.entry}, c.table_area, c.calibration_area, c.hflip, c.vflip), Words{kEnd})
            << c.what;
    }
}

TEST(DpcTable, PrintsItsGainsAndSize) {
    std::ostringstream text;
    text << DpcTable{1.5f, 2, 3, {7, kEnd}};
    EXPECT_THAT(text.str(), testing::MatchesRegex(
                                R"(DpcTable\(again = 1.5, dgain = 2, tgain = 3, data = 0x[0-9a-f]+, size = 2\))"));
}

}  // namespace
