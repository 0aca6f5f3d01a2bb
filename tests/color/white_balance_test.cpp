#include <cmath>

#include "tests/color/gain_records.h"
#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using testing::StartsWith;

TEST(WhiteBalance, HasItsPorts) {
    BlockRig const rig("WhiteBalance");
    EXPECT_THAT(rig.inputs(),
                ElementsAre("color_enabled:bool", "awb_gains:awb_gains", "noise_properties:noise_properties"));
    EXPECT_THAT(rig.outputs(), ElementsAre("regs_out:pxu_reglist", "noise_properties_out:noise_properties"));
}

TEST(WhiteBalance, GainsAreRoundedAndLimitedToTheirFields) {
    BlockRig rig("WhiteBalance");
    EXPECT_EQ(rig.feed("awb_gains", awb_gains{1, 1.5f, 2.25f}).run().registers(), gain_records(128, 192, 288));
    EXPECT_EQ(rig.feed("awb_gains", awb_gains{8, 0.0039f, 0.004f}).run().registers(), gain_records(1023, 0, 1));
    EXPECT_EQ(rig.feed("awb_gains", awb_gains{-1, NAN, INFINITY}).run().registers(), gain_records(0, 0, 1023));
    EXPECT_FALSE(rig.published("noise_properties_out"));
}

TEST(WhiteBalance, ColourNeedsTheKeyTheSwitchAndGains) {
    BlockRig rig("WhiteBalance");
    EXPECT_FALSE(rig.feed("noise_properties", noise_properties{}).run().published("regs_out"));
    EXPECT_FALSE(rig.published("noise_properties_out"));

    rig.feed("awb_gains", awb_gains{2, 1, 3});
    EXPECT_EQ(rig.feed("color_enabled", false).run().registers(), gain_records(128, 128, 128));
    EXPECT_EQ(rig.feed("color_enabled", true).run().registers(), gain_records(256, 128, 384));

    BlockRig forbidden("WhiteBalance", {{"enable", 0}});
    forbidden.feed("awb_gains", awb_gains{2, 1, 3}).feed("color_enabled", true).run();
    EXPECT_EQ(forbidden.registers(), gain_records(128, 128, 128));
}

TEST(WhiteBalance, StampsACopyOfEveryNoiseRecord) {
    BlockRig rig("WhiteBalance");
    noise_data const record{2.5f, 2, 4031, 0.01f, 0.5f, 0, 1, 1, 1, 7, 16};
    noise_properties const model{{0.7f, 0.9f, 0, 1, 1}, rig.keep(std::vector{record, record}), 1};
    rig.feed("awb_gains", awb_gains{2, 1, 3}).feed("noise_properties", model).run();

    auto const& stamped = rig.output<noise_properties>("noise_properties_out");
    noise_data const expected{2.5f, 2, 4031, 0.01f, 0.5f, 0, 2, 1, 3, 1, 16};
    EXPECT_EQ(stamped.blend, model.blend);
    EXPECT_EQ(stamped.index_long_exposure, 1);
    ASSERT_EQ(stamped.noise_data.count, 2U);
    EXPECT_EQ(stamped.noise_data.span()[0], expected);
    EXPECT_EQ(stamped.noise_data.span()[1], expected);
    EXPECT_EQ(model.noise_data.span()[0], record);
}

TEST(WhiteBalance, AnInvalidModelIsPassedOnAndLoggedOnceIn256) {
    BlockRig rig("WhiteBalance");
    rig.feed("awb_gains", kUnityGains);
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(rig.feed("noise_properties", noise_properties{{INFINITY}}).run().published("noise_properties_out"));
    }
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, StartsWith("Invalid Noise Properties - blend.start: inf, "))));
}

}  // namespace
