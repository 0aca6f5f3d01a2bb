#pragma once

#include "types/basic.h"

struct sensor_raw_properties {
    float conversion_factor = 0;  ///< electrons per raw level
    float read_noise = 0;         ///< electrons
    std::int32_t white_level = 0;
    float prnu = 0;  ///< photo-response non-uniformity
    float dsnu = 0;  ///< dark-signal non-uniformity, electrons
    float black_level = 0;

    bool operator==(sensor_raw_properties const&) const = default;
};
template <>
inline constexpr std::string_view kDatatype<sensor_raw_properties> = "/prefix/well-known.ffifff/sensor_raw_properties";

/// The noise of one exposure, and the gains that the pipeline applies to it.
struct noise_data {
    float conversion_factor = 0;  ///< electrons per raw level
    float read_noise = 0;         ///< electrons
    std::int32_t max_value = 0;   ///< the largest level above black
    float prnu = 0;
    float dsnu = 0;
    float black_level = 0;
    float r_gain = 0;
    float g_gain = 0;
    float b_gain = 0;
    float global_gain = 0;
    float merge_gain = 0;  ///< brings this exposure onto the long one's scale

    bool operator==(noise_data const&) const = default;
};

/// Where the long exposure hands over to the short one.
struct noise_blend {
    /// In `start`: there is one exposure and no blend. Readers test for exactly this value.
    static constexpr float kSingleExposure = -1.0f;

    float start = 0;  ///< fractions of the long exposure's `max_value`
    float stop = 0;
    float start_weight = 0;  ///< the short exposure's share of the noise at each end
    float stop_weight = 0;
    std::int32_t wb_comp_enable = 0;  ///< the zone is placed without regard to the gains

    bool is_single_exposure() const { return start == kSingleExposure; }
    bool operator==(noise_blend const&) const = default;
};

/// The sensor's noise model. With two records, the first is the short exposure.
struct noise_properties {
    noise_blend blend{};
    CountedArray<::noise_data> noise_data{};
    std::int32_t index_long_exposure = 0;
};
template <>
inline constexpr std::string_view kDatatype<noise_properties> =
    "/prefix/well-known.(ffffi)a(ffiffffffff)i/noise_properties";

inline bool holds_data(noise_properties const& value) { return holds_data(value.noise_data); }

/// The pipeline's companding curve, piecewise linear from (0, 0).
struct weber_curve {
    std::vector<float> x{};  ///< linear levels above black
    std::vector<float> y{};  ///< codes, 0..2047
};
template <>
inline constexpr std::string_view kDatatype<weber_curve> = "/prefix/well-known.vfvf/weber_curve";

/// Noise per signal level on the linear raw scale, as standard deviations.
struct snr_raw {
    std::vector<float> signal{};
    std::vector<float> fpn{};
    std::vector<float> temporal{};
    std::int32_t white_level = 0;
    std::int32_t black_level = 0;
};
template <>
inline constexpr std::string_view kDatatype<snr_raw> = "/prefix/well-known.vfvfvfii/snr_raw";

/// Noise per signal level of one colour in companded codes, as standard deviations.
struct snr_curve {
    std::vector<float> signal{};
    std::vector<float> fpn{};
    std::vector<float> temporal{};

    bool operator==(snr_curve const&) const = default;
};

struct snr_rgb {
    snr_curve r{};
    snr_curve g{};
    snr_curve b{};
};
template <>
inline constexpr std::string_view kDatatype<snr_rgb> = "/prefix/well-known.(vfvfvf)(vfvfvf)(vfvfvf)/snr_rgb";
