#include <algorithm>
#include <array>
#include <cmath>

#include "image_quality/noise_filter/noise_levels.h"
#include "image_quality/noise_filter/registers.h"

namespace noise_filter {
namespace {

/// The banks of red, green and blue, in which each register holds a signal level and the noise there.
using NoiseBanks = std::array<std::uint32_t, 3>;
constexpr std::size_t kNoiseBankLength = 32;

/// Where the look-up tables lie.
constexpr struct {
    NoiseBanks s1{0x881e0, 0x88260, 0x882e0};
    NoiseBanks fir_s2{0x88360, 0x883e0, 0x88460};
    NoiseBanks iir_s2{0x884e0, 0x88560, 0x885e0};
    std::array<Field, kMaxFirImages> fir_image_exposure{{{0x88678, 2, 3},
                                                         {0x88678, 4, 5},
                                                         {0x88678, 6, 7},
                                                         {0x88678, 8, 9},
                                                         {0x88678, 10, 11},
                                                         {0x88678, 12, 13},
                                                         {0x88678, 14, 15},
                                                         {0x88678, 16, 17}}};
} lut_field_encoders;

// The registers that hold the bias and sensitivity of each stage.
constexpr std::uint32_t kIirS1Codes = 0x88180;
constexpr std::uint32_t kFirS1Codes = 0x881a8;
constexpr std::uint32_t kFirS2Codes = 0x881d8;
constexpr std::uint32_t kIirS2Codes = 0x88150;

constexpr Field kS1Shift{0x880c8, 0, 2};
constexpr Field kFirS2Shift{0x880c8, 3, 5};
constexpr Field kIirS2Shift{0x880c8, 6, 8};
constexpr Field kExtraShift{0x88090, 27, 30};

void write_stage_codes(RegisterList& registers, std::uint32_t address, StageCodes const& codes) {
    registers.add_rounded({address, 0, 7}, codes.bias);
    registers.add_rounded({address, 16, 23}, codes.bias);
    registers.add_rounded({address, 8, 15}, codes.sens);
    registers.add_rounded({address, 24, 31}, codes.sens);
}

void write_noise_tables(RegisterList& registers, NoiseBanks const& banks, snr_rgb const& curves, float gain) {
    auto const colours = colours_of(curves);
    for (std::size_t colour = 0; colour < colours.size(); ++colour) {
        snr_curve const& curve = *colours[colour];
        Field const signal{banks[colour], 0, 10};
        Field const noise{banks[colour], 16, 23};
        std::size_t const levels = std::min(curve.signal.size(), kNoiseBankLength);
        for (std::size_t i = 0; i < levels; ++i) {
            registers.add_rounded(signal.in_bank(i, kBankStride), curve.signal[i]);
            registers.add_rounded(noise.in_bank(i, kBankStride), gain * curve.temporal[i]);
        }
    }
}

/// The same stage for a noise table that is scaled by `rate` instead of its own root factor.
StageCodes at_rate(StageCodes const& codes, float rate) {
    float const ratio = codes.root / rate;
    float const squared = ratio * ratio;
    return {squared * codes.bias, codes.sens / squared, rate};
}

/// The power of two, from -4 to `max_exponent`, that brings `gain` between 1/2 and `max_mantissa`.
int gain_exponent(float gain, float max_mantissa, int max_exponent) {
    float exponent = 0;
    if (gain > max_mantissa) {
        exponent = std::ceil(std::log2(gain * (1 / max_mantissa)));
    } else if (gain < 1) {
        exponent = std::ceil(std::log2(gain));
    }
    return AlgoHelpers::clip(saturate_cast<int>(exponent), -4, max_exponent);
}

// The spatial filters read the first-scale noise table, so their gains undo its `table_gain`. The exponents are signed
// and sent unmasked.

void write_pnf_sigma_gain(RegisterList& registers, PnfTuning const& tuning, float table_gain) {
    constexpr Field kExponent{0x86020, 13, 15};
    constexpr Field kLuma{0x861c8, 0, 10};
    constexpr Field kMantissa{0x861c8, 16, 23};
    auto const& lumas = tuning.sigma_gain_luma_x;
    auto const& gains = tuning.sigma_gain_luma_y;

    int const exponent = gain_exponent(largest(gains) / table_gain, 255.0f / 16, 3);
    registers.add(kExponent, exponent);
    float const to_mantissa = 1 / std::ldexp(table_gain, exponent);
    for (std::size_t i = 0; i < std::min({lumas.size(), gains.size(), kSigmaGainPoints}); ++i) {
        registers.add_rounded(kLuma.in_bank(i, kBankStride), lumas[i] * kTopCode);
        registers.add_rounded(kMantissa.in_bank(i, kBankStride), to_mantissa * gains[i] * 16);
    }
}

void write_bnf_sigma_factor(RegisterList& registers, BnfTuning const& tuning, float table_gain) {
    constexpr Field kExponent{0x863a8, 1, 3};
    constexpr Field kMantissa{0x863a8, 4, 12};
    float const factor = tuning.tnf_sigma_factor / table_gain;
    int const exponent = gain_exponent(factor, 511.0f / 64, 2);
    registers.add(kExponent, exponent);
    registers.add_rounded(kMantissa, factor * shift_factor(exponent) * 64);
}

void write_edge_mask(RegisterList& registers, TemporalTuning const& tuning, float table_gain) {
    constexpr Field kBias{0x881b0, 18, 25};
    constexpr Field kSensitivity{0x881b0, 10, 17};
    registers.add_rounded(kBias, tuning.edge_mask_bias / table_gain * 64);
    registers.add_rounded(kSensitivity, tuning.edge_mask_en ? tuning.edge_mask_sens * 255 : 0);
}

/// Both stages share one noise table, which takes the extra shift too.
void write_first_scale(RegisterList& registers, Tuning const& tuning, FilterState const& state, snr_rgb const& curves,
                       NoiseScaling const& scaling) {
    int const shift = scaling.common_shift + scaling.extra_shift;
    float const noise = shift_factor(shift) * scaling.max_noise;
    StageCodes const iir = stage_codes(tuning.tnf.iir_s1, state.snr, noise, state.scales.iir_s1);
    StageCodes const fir = stage_codes(tuning.tnf.fir_s1, state.snr, noise, state.scales.iir_s1);
    write_stage_codes(registers, kIirS1Codes, at_rate(iir, scaling.stage_rate));
    write_stage_codes(registers, kFirS1Codes, at_rate(fir, scaling.stage_rate));
    registers.add(kS1Shift, shift);

    float const table_gain = shift_factor(shift) * scaling.stage_rate;
    write_noise_tables(registers, lut_field_encoders.s1, curves, table_gain);
    write_pnf_sigma_gain(registers, tuning.pnf, table_gain);
    write_bnf_sigma_factor(registers, tuning.bnf, table_gain);
}

/// Each stage has a noise table of its own.
void write_second_scale(RegisterList& registers, TemporalTuning const& tuning, FilterState const& state,
                        snr_rgb const& curves, NoiseScaling const& scaling) {
    float const shifted = shift_factor(scaling.common_shift);
    float const noise = shifted * scaling.max_noise;

    StageCodes const fir = stage_codes(tuning.fir_s2, state.snr, noise, state.scales.fir_s2);
    write_stage_codes(registers, kFirS2Codes, fir);
    registers.add(kFirS2Shift, scaling.common_shift);
    write_noise_tables(registers, lut_field_encoders.fir_s2, curves, fir.root * shifted);
    write_edge_mask(registers, tuning, fir.root * shifted);

    StageCodes const iir = stage_codes(tuning.iir_s2, state.snr, noise, state.scales.iir_s2);
    write_stage_codes(registers, kIirS2Codes, iir);
    registers.add(kIirS2Shift, scaling.common_shift);
    write_noise_tables(registers, lut_field_encoders.iir_s2, curves, iir.root * shifted);
}

}  // namespace

void write_exposure_filter_registers(RegisterList& registers, Tuning const& tuning, FilterState const& state,
                                     snr_rgb const& curves, NoiseScaling const& scaling) {
    write_first_scale(registers, tuning, state, curves, scaling);
    write_second_scale(registers, tuning.tnf, state, curves, scaling);
    registers.add(kExtraShift, scaling.extra_shift);
}

bool short_exposure_in_use(FilterState const& state, float long_level) {
    return !state.discard_short && round_cast<int>(long_level) < kTopCode;
}

MergeRange write_merge_registers(RegisterList& registers, TemporalTuning const& tuning, FilterState const& state,
                                 bool is_long, float long_level) {
    constexpr Field kMergeEnable{0x88670, 0, 0};
    constexpr Field kUpperLimit{0x886a0, 16, 26};
    constexpr Field kExposureIndex{0x88678, 0, 1};

    auto const threshold = [&](float share) {
        return state.discard_short ? kTopCode : AlgoHelpers::clip(round_cast<int>(long_level * share), 0, kTopCode);
    };
    MergeRange const range = is_long ? MergeRange{0, threshold(tuning.merge_long_thr_hi)}
                                     : MergeRange{threshold(tuning.merge_short_thr_lo), kTopCode};

    registers.add(kMergeEnable, state.discard_short || short_exposure_in_use(state, long_level));
    registers.add(kUpperLimit, range.hi);
    registers.add({0x88670, 25, 25}, is_long && !state.discard_short);
    registers.add({0x88670, 5, 5}, is_long);
    registers.add(kExposureIndex, is_long);

    // The exposures take turns, the short one first.
    for (int image = 0; image < kMaxFirImages; ++image) {
        bool const is_odd = image % 2 == 1;
        registers.add(lut_field_encoders.fir_image_exposure[image], image < state.fir_count && is_odd == is_long);
    }
    return range;
}

void write_merge_range(RegisterList& registers, std::size_t exposure, MergeRange range) {
    constexpr Field kLo{0x88680, 0, 10};
    constexpr Field kHi{0x88680, 16, 26};
    registers.add(kLo.in_bank(exposure, kBankStride), range.lo);
    registers.add(kHi.in_bank(exposure, kBankStride), range.hi);
}

}  // namespace noise_filter
