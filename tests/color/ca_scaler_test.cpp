#include <cmath>

#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using testing::SizeIs;

std::vector<RegisterField> centre_records(std::uint32_t en, std::uint32_t rx, std::uint32_t ry, std::uint32_t bx,
                                          std::uint32_t by) {
    return {{0x94000, en, 0, 0, 0},
            {0x94008, rx, 0, 14, 0},
            {0x94008, ry, 15, 29, 0},
            {0x94010, bx, 0, 14, 0},
            {0x94010, by, 15, 29, 0}};
}

TEST(CAScaler, PlacesTheOpticalCentresInTheirSignedFields) {
    struct Case {
        Vestra::Settings config;
        std::vector<RegisterField> records;
    };
    Case const cases[] = {
        {{}, centre_records(1, 960, 540, 960, 540)},
        // Half the size truncates, and so does the offset centre: 959 + 0.9, 959 - 0.5, 540 + 1.5.
        {{{"width", 1919}, {"offs_oc_rx", 0.9}, {"offs_oc_bx", -0.5}, {"offs_oc_by", 1.5}},
         centre_records(1, 959, 540, 958, 541)},
        // -1 in 15 bits; beyond the range the field's ends, -16384 being 0x4000.
        {{{"en", 5}, {"offs_oc_rx", -961.0}, {"offs_oc_ry", -20000.0}, {"offs_oc_by", 20000.0}},
         centre_records(1, 0x7fff, 0x4000, 960, 0x3fff)},
        {{{"en", -1}}, centre_records(0, 960, 540, 960, 540)},
    };
    for (auto const& [config, records] : cases) {
        BlockRig rig("CAScaler", config);
        EXPECT_EQ(rig.withdraw("ca_data_in").run().registers(), records);
    }
}

TEST(CAScaler, NewLensDataAddsBothRadialTables) {
    // With a pitch of 0.002 a register unit is 2 of the lens data's.
    BlockRig rig("CAScaler", {{"pixel_pitch", 0.002}});
    ca_data lens;
    for (int k = 0; k < 17; ++k) {
        lens.c0.push_back(static_cast<float>(4 * k));
        lens.c1.push_back(static_cast<float>(2 * k + 1));  // halves round up
        lens.c2.push_back(static_cast<float>(k) / 64);     // k x 1/128 unit, of 128
        lens.c3.push_back(-1 / 64.f);                      // -1 in 12 bits
    }
    lens.c0[16] = 40000;
    lens.c1[16] = -3;
    lens.c2[16] = 100;
    lens.c3[16] = -100;

    std::vector<RegisterField> const records = rig.feed("ca_data_in", lens).run().registers();
    ASSERT_THAT(records, SizeIs(5 + 4 * 17));
    EXPECT_EQ(std::vector(records.begin(), records.begin() + 5), centre_records(1, 960, 540, 960, 540));
    // Point 3 lies after the five centre records and three points of four.
    EXPECT_THAT(std::vector(records.begin() + 17, records.begin() + 21),
                ElementsAre(RegisterField{0x94018 + 12, 4, 0, 13, 0}, RegisterField{0x940a0 + 12, 0xfff, 0, 11, 0},
                            RegisterField{0x94128 + 12, 6, 0, 13, 0}, RegisterField{0x941b0 + 12, 3, 0, 11, 0}));
    // The last point: a negative and a too large position, and shifts beyond both ends of their field.
    EXPECT_THAT(std::vector(records.end() - 4, records.end()),
                ElementsAre(RegisterField{0x94018 + 64, 0, 0, 13, 0}, RegisterField{0x940a0 + 64, 0x800, 0, 11, 0},
                            RegisterField{0x94128 + 64, 16383, 0, 13, 0}, RegisterField{0x941b0 + 64, 2047, 0, 11, 0}));

    // Only new data brings the tables.
    EXPECT_THAT(rig.withdraw("ca_data_in").run().registers(), SizeIs(5));
}

TEST(CAScaler, ShortTablesAreNotSent) {
    BlockRig rig("CAScaler");
    std::vector<float> const full(17, 1.0f);
    EXPECT_EQ(rig.feed("ca_data_in", ca_data{full, full, full, std::vector(16, 1.0f)}).run().registers(),
              centre_records(1, 960, 540, 960, 540));
}

TEST(CAScaler, AReconfigurationTakesEffectWhollyOrNotAtAll) {
    BlockRig rig("CAScaler");
    rig.reconfigure({{"width", 1000}});
    EXPECT_EQ(rig.withdraw("ca_data_in").run().registers(), centre_records(1, 500, 540, 500, 540));
    EXPECT_THROW((rig.reconfigure({{"height", 100}, {"pixel_pitch", "small"}})), std::runtime_error);
    EXPECT_EQ(rig.withdraw("ca_data_in").run().registers(), centre_records(1, 500, 540, 500, 540));
}

}  // namespace
