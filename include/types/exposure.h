#pragma once

#include "types/basic.h"

struct sensor_exposure {
    float time = 0;  ///< seconds
    float gain = 0;  ///< linear

    constexpr sensor_exposure() = default;
    constexpr sensor_exposure(float seconds, float linear_gain) : time(seconds), gain(linear_gain) {}

    constexpr float exposure() const { return time * gain; }

    constexpr void set_time_keep_exposure(float new_time) {
        gain *= time / new_time;
        time = new_time;
    }

    bool operator==(sensor_exposure const&) const = default;
};
template <>
inline constexpr std::string_view kDatatype<sensor_exposure> = "/prefix/well-known.ff/sensor_exposure";

/// One element per exposure: long, then short, unless the actuator swaps them.
using sensor_exposure_array = CountedArray<sensor_exposure>;
template <>
inline constexpr std::string_view kDatatype<sensor_exposure_array> = "/prefix/well-known.a(ff)/sensor_exposure_array";

/// The path along which a wanted exposure is split into time and gain. Neither decreases from point to point.
struct exp_curve {
    std::vector<float> times{};   ///< seconds
    std::vector<float> gains{};   ///< linear
    float flicker_frequency = 0;  ///< Hz of the mains; 0 when flicker is ignored
    bool suppress_flicker = false;
    bool hold = false;
};
template <>
inline constexpr std::string_view kDatatype<exp_curve> = "/prefix/well-known.vfvf(fbb)/exp_curve";

/// A summary of an exposure curve, for the daemon.
struct exposure_info {
    float min_exposure_time = 0;
    float max_exposure_time = 0;
    float frame_time = 0;
    float min_gain = 0;
    float max_gain = 0;
    float sensor_max_gain = 0;
    float flicker_frequency = 0;
    bool suppress_flicker = false;
    bool hold = false;
};
template <>
inline constexpr std::string_view kDatatype<exposure_info> = "/prefix/well-known.fffffffbb/exposure_info";

struct f_number {
    float value = 0;
};
template <>
inline constexpr std::string_view kDatatype<f_number> = "/prefix/well-known.f/f_number";

/// The F-numbers of a lens.
struct f_number_range {
    float open = 0;      ///< the widest opening, at iris position 0
    float reserved = 0;  ///< not read by the library
    float mid = 0;       ///< at iris position 0.5
    float closed = 0;    ///< the narrowest opening, at iris position 1
};
template <>
inline constexpr std::string_view kDatatype<f_number_range> = "/prefix/well-known.ffff/f_number_range";
