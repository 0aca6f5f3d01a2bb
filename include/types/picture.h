#pragma once

#include "types/basic.h"

/// Linear white-balance gains. Only their ratios carry colour.
struct awb_gains {
    float r = 0;
    float g = 0;
    float b = 0;

    bool operator==(awb_gains const&) const = default;
};
template <>
inline constexpr std::string_view kDatatype<awb_gains> = "/prefix/well-known.fff/awb_gains";

inline constexpr awb_gains kUnityGains{1, 1, 1};

/// A lens's lateral chromatic aberration: two radial tables, as positions (c0, c1) and the shifts there (c2, c3).
struct ca_data {
    std::vector<float> c0{};
    std::vector<float> c1{};
    std::vector<float> c2{};
    std::vector<float> c3{};
};
template <>
inline constexpr std::string_view kDatatype<ca_data> = "/prefix/well-known.vfvfvfvf/ca_data";

/// The key points of the defog curve, both on a scale of 0 to 1. Inputs may repeat.
struct defog_map {
    std::vector<float> x{};
    std::vector<float> y{};
};
template <>
inline constexpr std::string_view kDatatype<defog_map> = "/prefix/well-known.vfvf/defog_map";
