#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/numeric.h"
#include "types/hardware.h"
#include "types/picture.h"
#include "vestra/port.h"

/// A bit field of a register, from its lowest bit to its highest.
struct Field {
    std::uint32_t address;
    std::uint8_t first_bit;
    std::uint8_t last_bit;

    constexpr std::uint32_t max_value() const { return 0xffffffffU >> (31 - (last_bit - first_bit)); }

    /// The same bits in entry `index` of a bank whose registers lie `stride` bytes apart.
    constexpr Field in_bank(std::size_t index, std::uint32_t stride) const {
        return {address + static_cast<std::uint32_t>(index) * stride, first_bit, last_bit};
    }
};

/// A row of a fixed register program.
struct FieldValue {
    Field field;
    std::uint32_t value;
};

/// The register writes of one run. The storage is reused from run to run and the published value points into it, so
/// a block that has begun to change the list must publish it.
class RegisterList {
public:
    /// `flag` is the register space of every record.
    explicit RegisterList(std::uint8_t flag) : flag_(flag) {}

    void clear() { records_.clear(); }

    /// Unlimited and unmasked; a negative value travels as its 32-bit two's complement.
    void add(Field field, std::integral auto value) {
        records_.push_back({field.address, static_cast<std::uint32_t>(value), field.first_bit, field.last_bit, flag_});
    }

    void add(std::span<FieldValue const> program) {
        for (auto const& [field, value] : program) add(field, value);
    }

    /// The records of `other` keep their flag, so that one list can reach two register spaces.
    void append(RegisterList const& other) {
        records_.insert(records_.end(), other.records_.begin(), other.records_.end());
    }

    /// Limited to the field; a floating-point value is truncated, and NaN gives 0.
    void add_limited(Field field, auto value) {
        add(field, std::min(saturate_cast<std::uint32_t>(value), field.max_value()));
    }

    /// Rounded, halves away from zero, and limited to 0..`max`; NaN gives 0.
    void add_rounded(Field field, std::floating_point auto value, std::uint32_t max) {
        add(field, std::min(round_cast<std::uint32_t>(value), max));
    }

    /// Rounded and limited to the field.
    void add_rounded(Field field, std::floating_point auto value) { add_rounded(field, value, field.max_value()); }

    void publish(Vestra::OutPort<pxu_reglist>& port) const { port.publish(pxu_reglist::of(records_)); }

private:
    std::vector<RegisterField> records_;
    std::uint8_t flag_;
};

/// Appends the white-balance gains of the four Bayer channels, with seven fractional bits.
inline void add_gain_registers(RegisterList& registers, awb_gains const& gains) {
    constexpr float kUnity = 128;
    registers.add_rounded({0x8219c, 0, 9}, gains.r * kUnity);
    registers.add_rounded({0x821a4, 0, 9}, gains.g * kUnity);
    registers.add_rounded({0x821ac, 0, 9}, gains.g * kUnity);
    registers.add_rounded({0x821b4, 0, 9}, gains.b * kUnity);
}
