#include "image_quality/calibration/sensor_correction_registers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>

#include "runtime/logging.h"

namespace {

constexpr Field kAutoDpcEnable{0x8a010, 0, 0};
constexpr Field kXtalkEnable{0x8a098, 0, 0};
constexpr Field kXtalkKnot1{0x8a0a8, 0, 10};
constexpr Field kXtalkKnot2{0x8a0a8, 11, 21};
constexpr Field kXtalkNoiseLevels[] = {{0x8a0b0, 0, 11}, {0x8a0b0, 12, 23}, {0x8a0b8, 0, 11}, {0x8a0b8, 12, 23}};
constexpr Field kXtalkRelativeThreshold{0x8a0a0, 16, 22};
constexpr Field kXtalkAbsoluteThreshold{0x8a0a0, 0, 12};
constexpr Field kSaltAndPepperSwitches[] = {{0x8a068, 0, 0}, {0x8a06c, 0, 0}};

constexpr FieldValue kAutoDpcProgram[] = {
    {{0x8a030, 20, 20}, 1},   {{0x8a030, 19, 19}, 1},    {{0x8a030, 9, 17}, 0x60}, {{0x8a030, 18, 18}, 1},
    {{0x8a030, 0, 8}, 0x60},  {{0x8a018, 12, 23}, 0xfa}, {{0x8a010, 2, 3}, 1},     {{0x8a010, 4, 5}, 1},
    {{0x8a018, 0, 11}, 0xfa}, {{0x8a010, 1, 1}, 0},      {{0x8a020, 0, 11}, 0x7d}, {{0x8a020, 16, 20}, 0x1f},
    {{0x8a028, 0, 11}, 0},
};

constexpr FieldValue kXtalkProgram[] = {
    {{0x8a098, 1, 1}, 1},       {{0x8a098, 2, 9}, 0x20}, {{0x8a098, 12, 12}, 1},
    {{0x8a098, 15, 25}, 0x7ff}, {{0x8a0a0, 23, 23}, 1},
};

/// A field of the salt-and-pepper registers, which come in two sets a word apart.
struct TwinField {
    Field field;
    std::array<std::uint32_t, 2> values;
};

constexpr TwinField kSaltAndPepperProgram[] = {
    {{0x8a078, 0, 11}, {10, 10}}, {{0x8a078, 22, 24}, {2, 2}}, {{0x8a078, 16, 21}, {6, 6}}, {{0x8a078, 25, 27}, {2, 2}},
    {{0x8a088, 0, 11}, {10, 10}}, {{0x8a088, 22, 24}, {3, 3}}, {{0x8a088, 16, 21}, {6, 6}}, {{0x8a088, 25, 27}, {3, 3}},
    {{0x8a068, 5, 8}, {15, 4}},   {{0x8a068, 4, 4}, {0, 0}},   {{0x8a068, 3, 3}, {0, 0}},   {{0x8a068, 2, 2}, {0, 1}},
    {{0x8a068, 1, 1}, {0, 1}},    {{0x8a068, 13, 16}, {2, 2}}, {{0x8a068, 9, 12}, {2, 2}},
};

constexpr std::uint32_t kTopCode = 2047;

bool all_levels_valid(std::span<float const> levels) {
    return std::ranges::all_of(levels, [](float level) { return std::isfinite(level) && level >= 0; });
}

/// The hardware models the noise with four knots: black, the peak of the noise, halfway from there to white, and white.
/// The framework limits the knots and the levels to the signal range.
void write_xtalk_noise_registers(RegisterList& registers, snr_curve const& green, float bias, XtalkModel& model) {
    std::span<float const> const signal = green.signal;
    std::span<float const> const noise = green.temporal;
    if (noise.empty() || noise.size() < signal.size()) return;

    static LogThrottle invalid_profile;
    if (!(all_levels_valid(signal) && all_levels_valid(noise.first(signal.size()))) && invalid_profile.due()) {
        Vestra::ilog(2) << "Invalid noise profile, s: " << FloatList{signal} << " n: " << FloatList{noise} << std::endl;
    }

    auto const peak = static_cast<std::size_t>(std::ranges::max_element(noise) - noise.begin());
    if (peak >= signal.size() || std::isnan(noise[peak])) return;

    model.knots.assign({0, signal[peak], signal[peak] + (kTopCode - signal[peak]) * 0.5f, kTopCode});
    AlgoHelpers::interp(model.knots, green.signal, green.temporal, model.levels, /*extrapolate=*/false);
    for (float& level : model.levels) level = std::round(level * bias);
    model.knots = AlgoHelpers::clip_vec(std::move(model.knots), 0, kTopCode);
    model.levels = AlgoHelpers::clip_vec(std::move(model.levels), 0, kTopCode);
    constexpr std::size_t kKnots = std::size(kXtalkNoiseLevels);
    // The framework's interp and clip_vec give back as many values as they are given, so this holds; if a framework
    // broke that, the crosstalk registers would keep their last program rather than be read past the lists' ends.
    if (model.knots.size() != kKnots || model.levels.size() != kKnots) return;

    registers.add_limited(kXtalkKnot1, model.knots[1]);
    registers.add_limited(kXtalkKnot2, model.knots[2]);
    for (std::size_t i = 0; i < kKnots; ++i) registers.add_limited(kXtalkNoiseLevels[i], model.levels[i]);
}

}  // namespace

SensorCorrectionSettings::SensorCorrectionSettings(Vestra::BlockConfiguration const& config)
    : en_auto_dpc(AlgoHelpers::clip(config.getInt("en_auto_dpc"), 0, 1)),
      en_xtalk(AlgoHelpers::clip(config.getInt("en_xtalk"), 0, 1)),
      xtalk_noise_bias(config.getFloat("xtalk_noise_bias")),
      xtalk_reldiff_thr(config.getInt("xtalk_reldiff_thr")),
      xtalk_absdiff_thr(config.getInt("xtalk_absdiff_thr")),
      snp_switch_level(config.getInt("snp_switch_level")) {}

void add_sensor_correction_registers(RegisterList& registers, SensorCorrectionSettings const& settings,
                                     snr_rgb const* noise, float snr_at_median, XtalkModel& model) {
    registers.add(kAutoDpcEnable, settings.en_auto_dpc);
    registers.add(kXtalkEnable, settings.en_xtalk);
    if (noise) write_xtalk_noise_registers(registers, noise->g, settings.xtalk_noise_bias, model);

    static LogThrottle invalid_snr;
    if (!std::isfinite(snr_at_median) && invalid_snr.due()) {
        Vestra::ilog(2) << "Invalid median SNR: " << snr_at_median << std::endl;
    }
    bool const noisy = snr_at_median < static_cast<float>(settings.snp_switch_level);
    for (Field field : kSaltAndPepperSwitches) registers.add(field, noisy);

    registers.add(kAutoDpcProgram);
    registers.add(kXtalkProgram);
    registers.add(kXtalkRelativeThreshold, settings.xtalk_reldiff_thr);
    registers.add(kXtalkAbsoluteThreshold, settings.xtalk_absdiff_thr);
    for (std::size_t set : {0, 1}) {
        for (auto const& [field, values] : kSaltAndPepperProgram) registers.add(field.in_bank(set, 4), values[set]);
    }
}
