#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "types/hardware.h"

namespace Pxud {

/// The registers of the simulated pipeline.
class RegisterFile {
public:
    /// The flag byte and the address.
    using Key = std::pair<std::uint8_t, std::uint32_t>;

    /// Masks each value to its field. Throws `std::invalid_argument` for a field that is not within a register.
    void apply(std::span<RegisterField const> writes);

    /// Nothing when the register was never written.
    std::optional<std::uint32_t> read(std::uint8_t flag, std::uint32_t address, int first_bit, int last_bit) const;

    std::map<Key, std::uint32_t> const& words() const { return words_; }

private:
    std::map<Key, std::uint32_t> words_;
};

/// A header "flag,address,value", then one row per register written, sorted by flag and then address: the flag in
/// decimal, address and value as "0x" and eight hexadecimal digits. Errors are left in the stream.
void print_registers(RegisterFile const& registers, std::FILE* file);

}  // namespace Pxud
