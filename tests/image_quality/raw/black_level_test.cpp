/*
 * Exercises the block that programs the input stage for a single exposure and publishes a
 * one-record noise model. The tests feed one sensor description, run the block and compare the
 * register list, separate fields or the record. Levels are rounded and limited to 16 bits before
 * use, and the record's maximum is the difference of the limited codes.
 */
#include <cmath>

#include "tests/support/block_rig.h"

namespace {

TEST(BlackLevel, ProgramsTheInputStage) {
    std::vector<RegisterField> expected = {{0x90000, 0, 0, 1},         {0x900f0, 65, 0, 15},  {0x900f8, 65, 0, 15},
                                           {0x90100, 65, 0, 15},       {0x90108, 65, 0, 15},  {0x8218c, 1, 0, 0},
                                           {0x82194, 0xffffff, 0, 23}, {0x8218c, 128, 1, 10}, {0x90000, 2, 5, 7}};
    // Zeros the first 15 entries of both tables; the entries after them, from 0x8412c and 0x841b4,
    // carry the levels. They are appended in a separate step because the comparison depends on
    // order.
    for (std::uint32_t i = 0; i < 15; ++i) {
        expected.insert(expected.end(), {{0x840f0 + 4 * i, 0, 0, 24}, {0x84178 + 4 * i, 0, 0, 11}});
    }
    expected.insert(expected.end(),
                    {{0x8412c, 65, 0, 24}, {0x841b4, 0, 0, 11}, {0x84130, 4095, 0, 24}, {0x841b8, 2047, 0, 11}});

    BlockRig rig("BlackLevel");
    // The second run must give an identical list, so nothing may build up between runs. The black
    // of 64.5 rounds up to 65.
    for (int run = 0; run < 2; ++run) {
        rig.feed("raw_properties_in", sensor_raw_properties{2.5f, 2, 4095, 0, 0, 64.5f}).run();
        EXPECT_EQ(rig.registers(), expected);
    }
    EXPECT_FALSE(rig.withdraw("raw_properties_in").run().published("regs_out"));
}

TEST(BlackLevel, LevelsAreLimitedTo16Bits) {
    struct Case {
        float black;
        int white, black_code, white_code;
    };
    BlockRig rig("BlackLevel");
    // Each level is limited separately: a black of -3.2 gives 0, a white of 70000 gives 65535, and
    // a NaN black counts as 0.
    for (Case const& c : {Case{-3.2f, 70000, 0, 65535}, {70000, -5, 65535, 0}, {300, 255, 300, 255}, {NAN, 9, 0, 9}}) {
        SCOPED_TRACE(c.black);
        rig.feed("raw_properties_in", sensor_raw_properties{2.5f, 2, c.white, 0, 0, c.black}).run();
        EXPECT_EQ(rig.field("regs_out", 0x900f0, 0, 15), c.black_code);
        EXPECT_EQ(rig.field("regs_out", 0x84130, 0, 24), c.white_code);
        EXPECT_EQ(rig.output<noise_properties>("noise_properties_out").noise_data.span()[0].max_value,
                  c.white_code - c.black_code);
    }
}

TEST(BlackLevel, PublishesOneRecordWithFlooredPatternNoise) {
    BlockRig rig("BlackLevel", {{"min_prnu", 0.002}, {"min_dsnu", 0.25}});
    sensor_raw_properties const sensor{2.5f, 2, 4095, 0.001f, 0.5f, 64};
    auto const& model = rig.feed("raw_properties_in", sensor).run().output<noise_properties>("noise_properties_out");
    EXPECT_EQ(model.blend, (noise_blend{-1, -1, -1, -1, 0}));
    EXPECT_EQ(model.index_long_exposure, 0);
    ASSERT_EQ(model.noise_data.count, 1U);
    // The minimum raises the first pattern noise value from 0.001 to 0.002 and leaves 0.5 alone,
    // as it is already above 0.25.
    EXPECT_EQ(model.noise_data.span()[0], (noise_data{2.5f, 2, 4031, 0.002f, 0.5f, 0, 1, 1, 1, 1, 1}));

    rig.reconfigure({{"min_prnu", 0}, {"min_dsnu", 0.75}});
    // The update fails as a whole: had the 9 been kept, the record below would show 9 instead of
    // 0.001.
    EXPECT_ANY_THROW(rig.reconfigure({{"min_prnu", 9}, {"min_dsnu", "high"}}));
    rig.feed("raw_properties_in", sensor).run();
    // The reference taken before the reconfiguration is read again, so the block must update the
    // same output object.
    EXPECT_EQ(model.noise_data.span()[0], (noise_data{2.5f, 2, 4031, 0.001f, 0.75f, 0, 1, 1, 1, 1, 1}));
}

TEST(BlackLevel, Ports) {
    BlockRig const rig("BlackLevel");
    EXPECT_THAT(rig.inputs(), testing::ElementsAre("raw_properties_in:sensor_raw_properties"));
    EXPECT_THAT(rig.outputs(), testing::ElementsAre("noise_properties_out:noise_properties", "regs_out:pxu_reglist"));
}

}  // namespace
