/*
 * Publishes lists of register fields for a hardware unit, one at construction and one per
 * processing pass. The constructor merges two configured exposure values, a fixed program and a
 * bank of twelve registers into a single list. Later passes refill the same list object from
 * another fixed program and do not read the configuration again.
 */
#include <array>
#include <string>

#include "runtime/ports.h"
#include "runtime/register_list.h"
#include "runtime/registrars.h"

namespace {

// This field and the next come from the configuration and are absent from kTriggerProgram, so a
// trigger does not send them again.
constexpr Field kExposureCount{0x88000, 23, 25};
constexpr Field kExposureIndex{0x88000, 26, 27};

// clang-format off
constexpr FieldValue kStartProgram[] = {
    {{0x88000, 7, 7}, 1}, {{0x88000, 19, 19}, 1}, {{0x88000, 17, 18}, 0}, {{0x88000, 1, 1}, 0}, {{0x88000, 9, 10}, 0},
    {{0x881c8, 12, 24}, 0}, {{0x881c8, 0, 11}, 0},
    {{0x881b8, 22, 31}, 0},
    {{0x880b8, 0, 6}, 0}, {{0x880b8, 7, 13}, 0}, {{0x880b8, 14, 20}, 0},
    {{0x880c8, 0, 6}, 0}, {{0x880c8, 7, 13}, 16}, {{0x880c8, 14, 20}, 64},
    {{0x880d8, 0, 6}, 0}, {{0x880d8, 7, 13}, 0}, {{0x880d8, 14, 20}, 0},
    {{0x880e8, 0, 24}, 1023},
    {{0x881b8, 20, 20}, 0},
    {{0x880e8, 25, 25}, 0},
};

// Repeats many fields of kStartProgram, but with some other values: bit 19 of 0x88000 goes from 1
// to 0, and bits 14 to 20 of 0x880c8 from 64 to 32.
constexpr FieldValue kTriggerProgram[] = {
    {{0x88000, 19, 19}, 0}, {{0x88000, 17, 18}, 0}, {{0x88000, 1, 1}, 0}, {{0x88000, 15, 15}, 1},
    {{0x88000, 3, 3}, 1}, {{0x88000, 9, 10}, 0}, {{0x88000, 7, 7}, 1},
    {{0x881b8, 22, 31}, 0}, {{0x881b8, 0, 2}, 4},
    {{0x881c8, 12, 24}, 0}, {{0x881c8, 0, 11}, 0},
    {{0x880b8, 0, 6}, 0}, {{0x880b8, 7, 13}, 0}, {{0x880b8, 14, 20}, 0},
    {{0x880c8, 0, 6}, 0}, {{0x880c8, 7, 13}, 16}, {{0x880c8, 14, 20}, 32},
    {{0x880d8, 0, 6}, 0}, {{0x880d8, 7, 13}, 0}, {{0x880d8, 14, 20}, 0},
    {{0x880e8, 0, 24}, 1023},
};
// clang-format on

/// One field of each of twelve consecutive registers.
struct BankColumn {
    Field first;
    std::array<std::uint32_t, 12> values;
};

// The columns share the same twelve registers: the last one gets 1023 in bits 0 to 9 and 1 in bits
// 10 to 19.
constexpr BankColumn kStartBank[] = {
    {{0x880f8, 0, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1020, 1023}},
    {{0x880f8, 10, 19}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
    {{0x880f8, 20, 23}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0}},
};

/// Programs the autofocus statistics unit: in full when it is created, and in part on every trigger.
class AFRegisterConfig final : public Vestra::Block {
public:
    AFRegisterConfig(std::string name, Vestra::BlockConfiguration const& config) : Block(std::move(name), config) {
        registers_.add_limited(kExposureCount, config.getInt("num_exposures"));
        registers_.add_limited(kExposureIndex, config.getInt("exposure"));
        registers_.add(kStartProgram);
        for (auto const& [first, values] : kStartBank) {
            // Registers lie 4 apart, so i = 11 reaches 0x880f8 + 44 = 0x88124.
            for (std::size_t i = 0; i < values.size(); ++i) registers_.add(first.in_bank(i, 4), values[i]);
        }
        registers_.publish(*regs_out_);
    }

    bool process() override {
        // The list is kept between calls; clearing it makes a trigger send kTriggerProgram alone.
        registers_.clear();
        registers_.add(kTriggerProgram);
        registers_.publish(*regs_out_);
        return true;
    }

private:
    // Only paces the block; its data is never read.
    Vestra::InPort<datatype_af_registers>* trigger_in_ = make_inport<datatype_af_registers>(*this, "trigger_in", true);
    Vestra::OutPort<pxu_reglist>* regs_out_ = make_outport<pxu_reglist>(*this, "regs_out");

    RegisterList registers_{/*flag=*/0};
};

}  // namespace

void register_af_register_config(Vestra::IRegistry* registry) {
    registry->register_block<AFRegisterConfig>("AFRegisterConfig");
}
