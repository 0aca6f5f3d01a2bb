#pragma once

#include <array>

#include "types/basic.h"

/// One write to one bit field of one register.
struct RegisterField {
    std::uint32_t address = 0;
    std::uint32_t value = 0;  ///< right-aligned, never shifted into place
    std::uint8_t first_bit = 0;
    std::uint8_t last_bit = 0;  ///< inclusive
    std::uint8_t flag = 0;      ///< the register space of the address

    bool operator==(RegisterField const&) const = default;
};
static_assert(sizeof(RegisterField) == 12);

/// Register writes as the tuning blocks publish them.
using pxu_reglist = CountedArray<RegisterField>;
template <>
inline constexpr std::string_view kDatatype<pxu_reglist> = "/prefix/well-known.a(uuyyy)/pxu_reglist";

/// Register writes as `RegMerge` takes and gives them.
using reglist = std::vector<RegisterField>;
template <>
inline constexpr std::string_view kDatatype<reglist> = "reglist";

/// A buffer of the daemon's, lent to a block to be filled and sent back.
struct table {
    std::uint32_t size = 0;
    std::uint8_t* data = nullptr;

    std::span<std::uint8_t> bytes() const { return {data, data ? size : 0}; }
};
template <>
inline constexpr std::string_view kDatatype<table> = "/prefix/well-known.ay/table";

inline bool holds_data(table const& buffer) { return buffer.data || buffer.size == 0; }

/// The scales of the temporal noise filter's stages.
struct sequence_tnf {
    std::int32_t iir_s1 = 0;
    std::int32_t fir_s2 = 0;
    std::int32_t iir_s2 = 0;
    std::int32_t last = 0;

    bool operator==(sequence_tnf const&) const = default;
};
template <>
inline constexpr std::string_view kDatatype<sequence_tnf> = "/prefix/well-known.iiii/sequence_tnf";

/// Autofocus settings of the daemon's. The library uses their arrival only.
struct datatype_af_registers {
    std::array<std::int32_t, 18> values{};
    std::array<std::vector<std::int32_t>, 7> lists{};
};
template <>
inline constexpr std::string_view kDatatype<datatype_af_registers> =
    "/prefix/well-known.iiiiiiiiiiiiiiiiiivivivivivivivi/datatype_af_registers";
