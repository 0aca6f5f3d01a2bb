/*
 * Pins down the register fields that the block publishes, as text that covers their addresses,
 * bits, values and order. Creation alone yields a long program of 58 fields with a table at its
 * end; a trigger yields a shorter one without the table. The settings for the exposures show up in
 * the first two fields of the long program.
 */
#include <sstream>

#include "tests/support/block_rig.h"

namespace {

/// The list as "address first..last=value ...", with the address only where it changes.
std::string listing(std::span<RegisterField const> records) {
    std::ostringstream out;
    std::uint32_t address = 0;
    for (RegisterField const& record : records) {
        EXPECT_EQ(record.flag, 0);
        if (record.address != address) out << std::hex << record.address << std::dec << ' ';
        address = record.address;
        // The unary plus turns the bit positions into ints, so that a char-sized type prints as a
        // number.
        out << +record.first_bit << ".." << +record.last_bit << '=' << record.value << ' ';
    }
    return out.str();
}

TEST(AFRegisterConfig, PublishesTheFullProgramWhenCreated) {
    BlockRig rig("AFRegisterConfig", {{"num_exposures", 2}, {"exposure", 1}});
    ASSERT_TRUE(rig.published("regs_out"));
    auto const records = rig.registers();
    ASSERT_EQ(records.size(), 58U);
    EXPECT_EQ(listing(std::span(records).first(22)),
              "88000 23..25=2 26..27=1 7..7=1 19..19=1 17..18=0 1..1=0 9..10=0 881c8 12..24=0 0..11=0 881b8 22..31=0 "
              "880b8 0..6=0 7..13=0 14..20=0 880c8 0..6=0 7..13=16 14..20=64 880d8 0..6=0 7..13=0 14..20=0 "
              "880e8 0..24=1023 881b8 20..20=0 880e8 25..25=0 ");
    // The other 36 fields fill 12 registers, 880f8 to 88124, column by column: bits 0..9 of all
    // twelve, then 10..19, then 20..23.
    for (std::uint32_t k = 0; k < 12; ++k) {
        std::uint32_t const address = 0x880f8 + 4 * k;
        EXPECT_EQ(records[22 + k], (RegisterField{address, k == 10 ? 1020U : k == 11 ? 1023U : 0U, 0, 9}));
        EXPECT_EQ(records[34 + k], (RegisterField{address, k >= 10 ? 1U : 0U, 10, 19}));
        EXPECT_EQ(records[46 + k], (RegisterField{address, k == 9 ? 10U : 0U, 20, 23}));
    }

    // Settings out of range are limited, not cut to the field's width: 9 in three bits would leave
    // 1, and -1 in two bits would leave 3.
    auto const limited = BlockRig("AFRegisterConfig", {{"num_exposures", 9}, {"exposure", -1}}).registers();
    EXPECT_EQ(listing(std::span(limited).first(2)), "88000 23..25=7 26..27=0 ");
}

TEST(AFRegisterConfig, EveryTriggerPublishesTheShortProgram) {
    BlockRig rig("AFRegisterConfig");
    // The trigger's value differs between the runs; the program must not.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(rig.feed("trigger_in", datatype_af_registers{{run}}).run().published("regs_out"));
        EXPECT_EQ(listing(rig.registers()),
                  "88000 19..19=0 17..18=0 1..1=0 15..15=1 3..3=1 9..10=0 7..7=1 881b8 22..31=0 0..2=4 "
                  "881c8 12..24=0 0..11=0 880b8 0..6=0 7..13=0 14..20=0 880c8 0..6=0 7..13=16 14..20=32 "
                  "880d8 0..6=0 7..13=0 14..20=0 880e8 0..24=1023 ");
    }
}

TEST(AFRegisterConfig, Ports) {
    BlockRig const rig("AFRegisterConfig");
    EXPECT_THAT(rig.inputs(), testing::ElementsAre("trigger_in:datatype_af_registers"));
    EXPECT_THAT(rig.outputs(), testing::ElementsAre("regs_out:pxu_reglist"));
}

}  // namespace
