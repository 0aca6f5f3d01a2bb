#include <cmath>

#include "tests/color/gain_records.h"
#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(StitchWB, EverySensorGetsItsGainsInSevenFractionalBits) {
    BlockRig rig("StitchWB", {{"nbr_sensors", 2}});
    EXPECT_THAT(rig.outputs(), ElementsAre("regs_s0_out:pxu_reglist", "regs_s1_out:pxu_reglist"));
    EXPECT_THAT(rig.inputs(), ElementsAre("s0_gains_in:awb_gains", "s1_gains_in:awb_gains"));

    // 1.50390625 x 128 = 192.5, which rounds away from zero.
    rig.feed("s1_gains_in", awb_gains{1.50390625f, 8, -1}).run();
    EXPECT_EQ(rig.registers("regs_s0_out"), gain_records(128, 128, 128));
    EXPECT_EQ(rig.registers("regs_s1_out"), gain_records(193, 1023, 0));

    rig.feed("s0_gains_in", awb_gains{NAN, INFINITY, 2}).run();
    EXPECT_EQ(rig.registers("regs_s0_out"), gain_records(0, 1023, 256));
    EXPECT_TRUE(rig.published("regs_s1_out"));
    EXPECT_EQ(rig.registers("regs_s1_out"), gain_records(193, 1023, 0));

    rig.withdraw("s1_gains_in").run();
    EXPECT_EQ(rig.registers("regs_s1_out"), gain_records(128, 128, 128));
}

TEST(StitchWB, NoSensorsNoPorts) {
    BlockRig rig("StitchWB", {{"nbr_sensors", 0}});
    EXPECT_THAT(rig.inputs(), IsEmpty());
    EXPECT_THAT(rig.outputs(), IsEmpty());
}

}  // namespace
