/*
 * Builds 32-bit register words out of bit-field writes and gives them back as single fields or as
 * a CSV dump. Writes and reads locate a field through the same mask.
 */
#include "host/register_file.h"

#include <cinttypes>
#include <stdexcept>

namespace Pxud {
namespace {

// Bits 4 to 7 give 0xff & 0xfffffff0 = 0xf0. The range check also keeps both shifts below 32, from
// where on they are undefined.
std::uint32_t field_mask(int first_bit, int last_bit) {
    if (first_bit < 0 || first_bit > last_bit || last_bit > 31) throw std::invalid_argument("malformed register field");
    return (0xffffffffU >> (31 - last_bit)) & (0xffffffffU << first_bit);
}

}  // namespace

void RegisterFile::apply(std::span<RegisterField const> writes) {
    for (RegisterField const& write : writes) {
        std::uint32_t const mask = field_mask(write.first_bit, write.last_bit);
        // A register not seen before starts at 0, so its unwritten bits read as 0.
        std::uint32_t& word = words_[{write.flag, write.address}];
        word = (word & ~mask) | ((write.value << write.first_bit) & mask);
    }
}

std::optional<std::uint32_t> RegisterFile::read(std::uint8_t flag, std::uint32_t address, int first_bit,
                                                int last_bit) const {
    auto const word = words_.find({flag, address});
    if (word == words_.end()) return std::nullopt;
    return (word->second & field_mask(first_bit, last_bit)) >> first_bit;
}

void print_registers(RegisterFile const& registers, std::FILE* file) {
    std::fputs("flag,address,value\n", file);
    for (auto const& [key, value] : registers.words()) {
        std::fprintf(file, "%u,0x%08" PRIx32 ",0x%08" PRIx32 "\n", unsigned{key.first}, key.second, value);
    }
}

}  // namespace Pxud
