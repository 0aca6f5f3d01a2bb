#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "runtime/register_list.h"
#include "types/noise.h"
#include "vestra/configuration.h"

/// The pipeline's input stage, which `BlackLevel` programs for one exposure and `BayerMerge` for two.
namespace raw_input {

inline constexpr Field kMergeMode{0x90000, 0, 1};
inline constexpr Field kStatisticsSource{0x90000, 5, 7};
inline constexpr Field kGain{0x8218c, 1, 10};
inline constexpr std::uint32_t kUnityGain = 128;

inline constexpr FieldValue kFixedSetup[] = {{{0x8218c, 0, 0}, 1}, {{0x82194, 0, 23}, 0xffffff}};

// The input table has 17 points. Only the last two are used, for a straight line from black to white.
inline constexpr std::size_t kBlackPoint = 15;
inline constexpr std::size_t kWhitePoint = 16;
inline constexpr std::uint32_t kWhiteOutput = 2047;

constexpr Field table_input(std::size_t point) { return Field{0x840f0, 0, 24}.in_bank(point, 4); }
constexpr Field table_output(std::size_t point) { return Field{0x84178, 0, 11}.in_bank(point, 4); }

inline void add_unused_table_points(RegisterList& registers) {
    for (std::size_t point = 0; point < kBlackPoint; ++point) {
        registers.add(table_input(point), 0);
        registers.add(table_output(point), 0);
    }
}

inline std::uint16_t black_code(sensor_raw_properties const& sensor) {
    return round_cast<std::uint16_t>(sensor.black_level);
}

/// The same level for all four Bayer channels.
inline void add_black_level(RegisterList& registers, std::uint16_t black) {
    for (std::size_t channel = 0; channel < 4; ++channel) {
        registers.add(Field{0x900f0, 0, 15}.in_bank(channel, 8), black);
    }
}

constexpr noise_blend no_blend(std::int32_t wb_comp_enable) {
    constexpr float kNone = noise_blend::kSingleExposure;
    return {kNone, kNone, kNone, kNone, wb_comp_enable};
}

/// The least fixed-pattern noise to reckon with, whatever the sensor claims.
struct NoiseFloors {
    explicit NoiseFloors(Vestra::BlockConfiguration const& config)
        : prnu(config.getFloat("min_prnu")), dsnu(config.getFloat("min_dsnu")) {}

    float prnu;
    float dsnu;
};

/// The noise of one exposure once its black level is gone, and before any white balance.
inline noise_data noise_record(sensor_raw_properties const& sensor, NoiseFloors const& floors, std::int32_t max_value,
                               float merge_gain) {
    return {.conversion_factor = sensor.conversion_factor,
            .read_noise = sensor.read_noise,
            .max_value = max_value,
            .prnu = std::max(sensor.prnu, floors.prnu),
            .dsnu = std::max(sensor.dsnu, floors.dsnu),
            .black_level = 0,
            .r_gain = 1,
            .g_gain = 1,
            .b_gain = 1,
            .global_gain = 1,
            .merge_gain = merge_gain};
}

}  // namespace raw_input
