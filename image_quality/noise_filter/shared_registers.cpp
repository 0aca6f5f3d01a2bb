#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "image_quality/noise_filter/registers.h"
#include "runtime/spacing.h"
#include "vestra/log.h"

namespace noise_filter {
namespace {

using AlgoHelpers::interp;

// clang-format off
constexpr FieldValue kStaticProgram[] = {
    {{0x88010, 2, 11}, 32}, {{0x88010, 12, 21}, 64},
    {{0x88008, 0, 10}, 1024}, {{0x88008, 11, 21}, 1024},
    {{0x88118, 0, 0}, 1}, {{0x88118, 1, 1}, 1}, {{0x88118, 2, 9}, 255},
    {{0x88048, 0, 11}, 0},
    {{0x88660, 0, 0}, 1},
    {{0x88668, 25, 25}, 1},
    {{0x88660, 1, 1}, 0}, {{0x88660, 4, 6}, 0xffffffff /* -1 */}, {{0x88660, 7, 9}, 1},
    {{0x88668, 0, 4}, 16}, {{0x88668, 5, 9}, 14}, {{0x88668, 10, 14}, 10}, {{0x88668, 15, 19}, 6},
    {{0x88668, 20, 24}, 3},
    {{0x88158, 0, 0}, 1}, {{0x88158, 1, 1}, 1}, {{0x88158, 2, 9}, 255},
    {{0x88188, 0, 0}, 1}, {{0x88188, 1, 1}, 1}, {{0x88188, 2, 9}, 255},
    {{0x881b0, 0, 0}, 1}, {{0x881b0, 1, 1}, 1}, {{0x881b0, 2, 9}, 255}, {{0x881b0, 26, 26}, 1},
    {{0x86020, 3, 3}, 1}, {{0x86020, 31, 31}, 1}, {{0x86020, 8, 12}, 16},
    {{0x863a8, 0, 0}, 1},
    // The merge as one exposure needs it.
    {{0x88670, 25, 25}, 0}, {{0x88670, 5, 5}, 0}, {{0x88678, 0, 1}, 0}, {{0x88670, 16, 24}, 128},
    {{0x88678, 2, 3}, 0}, {{0x88678, 4, 5}, 0}, {{0x88678, 6, 7}, 0}, {{0x88678, 8, 9}, 0},
    {{0x88678, 10, 11}, 0}, {{0x88678, 12, 13}, 0}, {{0x88678, 14, 15}, 0}, {{0x88678, 16, 17}, 0},
};
// clang-format on

/// A blend weight is a pair of fields.
struct WeightFields {
    Field low;
    Field high;

    constexpr explicit WeightFields(std::uint32_t address) : low{address, 0, 11}, high{address, 16, 27} {}
};

constexpr WeightFields kBaseWeight(0x88030);
constexpr WeightFields kIirS2Weight(0x88048);
constexpr WeightFields fir_image_weight(int image) { return WeightFields(0x88050 + kBankStride * image); }
constexpr std::uint32_t kFullWeight = 257;

/// The impact of a spatial filter is counted in 64ths.
constexpr std::uint32_t kFullImpact = 64;

/// The weights at the centre and at distances 1 and 2 of a symmetric kernel that sums to 128.
using Kernel = std::array<std::uint8_t, 3>;
constexpr std::array<Kernel, 5> ssd_gaussian_kernels{{
    {128, 0, 0},
    {100, 14, 0},
    {52, 31, 7},
    {32, 28, 20},
    {26, 26, 25},
}};

/// The codes at which the fixed-pattern noise is tabulated: the signal range evenly spread and rounded, by the
/// framework's own spacing and rounding. They depend on nothing else, so they are made once.
std::span<float const> fpn_levels() {
    constexpr unsigned kTableSize = 16;
    static auto const levels =
        fixed_size<kTableSize>(AlgoHelpers::round_vec(AlgoHelpers::linspace(0, 2047, kTableSize, true)));
    return levels;
}

constexpr Field byte_field(std::uint32_t address, std::size_t index) {
    return {address, static_cast<std::uint8_t>(8 * index), static_cast<std::uint8_t>(8 * index + 7)};
}

Kernel const& choose_kernel(StageTuning const& stage, float snr) {
    auto const index = saturate_cast<std::size_t>(std::ceil(interp(snr, stage.snrs, stage.ssd_gaussian)));
    return ssd_gaussian_kernels[std::min(index, ssd_gaussian_kernels.size() - 1)];
}

void write_kernels(RegisterList& registers, TemporalTuning const& tuning, float snr) {
    struct Placement {
        std::uint32_t address;
        Kernel const& kernel;
    };
    Kernel const& s1 = choose_kernel(tuning.iir_s1, snr);  // serves the FIR stage too
    Kernel const& iir_s2 = choose_kernel(tuning.iir_s2, snr);
    Kernel const& fir_s2 = choose_kernel(tuning.fir_s2, snr);

    Placement const packed[] = {{0x88178, s1}, {0x88148, iir_s2}, {0x881d0, fir_s2}};
    for (auto const& [address, kernel] : packed) {
        for (std::size_t tap = 0; tap < kernel.size(); ++tap) registers.add(byte_field(address, tap), kernel[tap]);
    }

    Placement const banks[] = {{0x88160, s1}, {0x88120, iir_s2}, {0x88190, s1}, {0x881b8, fir_s2}};
    for (std::size_t tap = 0; tap < s1.size(); ++tap) {
        for (auto const& [address, kernel] : banks) {
            registers.add(byte_field(address, 0).in_bank(tap, kBankStride), kernel[tap]);
            registers.add(byte_field(address, 1).in_bank(tap, kBankStride), kernel[tap]);
        }
    }
}

void write_iir_s2_weight(RegisterList& registers, TemporalTuning const& tuning, float snr) {
    float const weight = interp(snr, tuning.iir_s2_weight_snrs, tuning.iir_s2_weight);
    float const break_point = std::max(1.0f, std::round(tuning.iir_s2_break_point * 255));
    float const gain = std::round(255 / break_point * 255);
    float const rest = 255 * (1 - weight);
    registers.add_rounded(kIirS2Weight.high, rest + gain * weight);
    registers.add_rounded(kIirS2Weight.low, rest);
}

void write_temporal_alpha(RegisterList& registers, TemporalTuning const& tuning, float strength) {
    constexpr std::uint32_t kUnity = 4096;
    auto const alpha = std::min(round_cast<std::uint32_t>((1.0 - tuning.min_alpha) * strength * kUnity), kUnity);
    registers.add({0x88090, 13, 25}, alpha);
    registers.add({0x880a8, 13, 25}, 0);
    registers.add({0x880b8, 13, 25}, alpha);
    registers.add({0x880a8, 0, 12}, 0);
    registers.add({0x88090, 0, 12}, alpha);
    registers.add({0x880b0, 13, 25}, 0);
    registers.add({0x880b8, 0, 12}, alpha);
    registers.add({0x880b0, 0, 12}, 0);
}

void write_fir_image_weights(RegisterList& registers, TemporalTuning const& tuning, float strength) {
    for (int image = 0; image < kMaxFirImages; ++image) {
        WeightFields const weight = fir_image_weight(image);
        registers.add_rounded(weight.low, kFullWeight * strength, kFullWeight);
        registers.add(weight.high, 0);
        if (image < kMaxFirImages / 2 ? tuning.fir_s1_disable : tuning.fir_s2_disable) registers.add(weight.low, 0);
    }
}

void write_fpn_tables(RegisterList& registers, Tuning const& tuning, snr_rgb const& curves) {
    constexpr std::uint32_t kPnfRed = 0x86030;
    constexpr std::uint32_t kPnfGreen = 0x860b0;
    constexpr std::uint32_t kPnfBlue = 0x86130;
    constexpr std::uint32_t kBnfGreen = 0x86258;

    std::uint32_t offset = 0;
    for (float const level : fpn_levels()) {
        float const red = interp(level, curves.r.signal, curves.r.fpn);
        float const green = interp(level, curves.g.signal, curves.g.fpn);
        float const blue = interp(level, curves.b.signal, curves.b.fpn);
        for (std::uint32_t bank : {kPnfRed, kPnfGreen, kPnfBlue}) registers.add_rounded({bank + offset, 0, 10}, level);
        registers.add_rounded({kPnfRed + offset, 16, 23}, tuning.pnf.fpn_factor * red);
        registers.add_rounded({kPnfGreen + offset, 16, 23}, tuning.pnf.fpn_factor * green);
        registers.add_rounded({kPnfBlue + offset, 16, 23}, tuning.pnf.fpn_factor * blue);
        registers.add_rounded({kBnfGreen + offset, 0, 10}, level);
        registers.add_rounded({kBnfGreen + offset, 16, 26}, tuning.bnf.fpn_factor * green);
        offset += kBankStride;
    }
}

float impact(SnrCurve const& curve, FilterState const& state) {
    return state.snf_strength * interp(state.snr, curve.snrs, curve.values);
}

/// The shares of the unfiltered and of the filtered signal.
void write_bnf_mix(RegisterList& registers, std::uint32_t address, float filtered) {
    registers.add_rounded({address, 0, 6}, (1.0 - filtered) * kFullImpact, kFullImpact);
    registers.add_rounded({address, 7, 13}, filtered * kFullImpact, kFullImpact);
}

void write_impacts(RegisterList& registers, Tuning const& tuning, FilterState const& state) {
    constexpr std::uint32_t kBnfLumaMix = 0x862f0;
    constexpr std::uint32_t kBnfChromaMix = 0x862f8;
    constexpr Field kPnfLumaImpact{0x86020, 16, 22};
    constexpr Field kPnfChromaImpact{0x86020, 24, 30};
    write_bnf_mix(registers, kBnfLumaMix, impact(tuning.bnf.impact_y, state));
    write_bnf_mix(registers, kBnfChromaMix, impact(tuning.bnf.impact_c, state));
    registers.add_rounded(kPnfLumaImpact, impact(tuning.pnf.impact_y, state) * kFullImpact, kFullImpact);
    registers.add_rounded(kPnfChromaImpact, impact(tuning.pnf.impact_c, state) * kFullImpact, kFullImpact);
}

/// One byte for each scale; a sigma of 1 is written as `unity`.
void write_diff_sigmas(RegisterList& registers, std::uint32_t address, DiffSigmaTuning const& sigma, float snr,
                       float unity) {
    for (std::size_t scale : {3, 2, 1, 0}) {
        registers.add_rounded(byte_field(address, scale), interp(snr, sigma.snrs, sigma.scales[scale]) * unity);
    }
}

void write_salt_and_pepper(RegisterList& registers, PnfTuning const& tuning, float snr) {
    constexpr Field kEnable{0x86020, 1, 1};
    constexpr Field kHighPassCorrection{0x86020, 4, 7};
    // Between the thresholds the hardware keeps the bit it has, which is the hysteresis.
    if (snr < tuning.snp_snr_on) registers.add(kEnable, 1);
    if (snr > tuning.snp_snr_off) registers.add(kEnable, 0);
    registers.add_rounded(kHighPassCorrection, tuning.snp_hp_corr * 8, 8);
}

void log_fir_order(int fir_count, int disabled) {
    Vestra::ilog(4) << "FIR placement debug: nbr firs = " << fir_count << "." << std::endl;
    if (static_cast<unsigned>(disabled) < static_cast<unsigned>(fir_count)) {
        Vestra::ilog(4) << "Disabled FIR number " << disabled << "." << std::endl;
    } else {
        Vestra::ilog(4) << "NO disabled FIR image." << std::endl;
    }
}

}  // namespace

void write_static_registers(RegisterList& registers) { registers.add(kStaticProgram); }

void write_settings_registers(RegisterList& registers, Tuning const& tuning) {
    constexpr Field kConvergeEnable{0x88010, 1, 1};
    constexpr Field kBnfEnable{0x86028, 12, 12};  // the other bits belong to tone mapping
    constexpr Field kPnfEnable{0x86020, 0, 0};
    constexpr Field kSigmaGainSnr{0x86210, 0, 11};
    constexpr Field kSigmaGain{0x86210, 16, 23};

    registers.add(kConvergeEnable, tuning.tnf.converge_en);
    registers.add(kBaseWeight.high, 0);
    registers.add(kBaseWeight.low, kFullWeight);
    registers.add_limited(kBnfEnable, tuning.bnf.en);
    registers.add_limited(kPnfEnable, tuning.pnf.en);

    auto const& snrs = tuning.pnf.sigma_gain_snr_x;
    auto const& gains = tuning.pnf.sigma_gain_snr_y;
    for (std::size_t i = 0; i < std::min({snrs.size(), gains.size(), kSigmaGainPoints}); ++i) {
        registers.add_rounded(kSigmaGainSnr.in_bank(i, kBankStride), 16 * snrs[i]);
        registers.add_rounded(kSigmaGain.in_bank(i, kBankStride), 16 * gains[i]);
    }
}

void write_common_filter_registers(RegisterList& registers, Tuning const& tuning, FilterState const& state,
                                   snr_rgb const& curves) {
    constexpr Field kStartingUp{0x88090, 31, 31};  // until every FIR image holds a frame
    constexpr std::uint32_t kPnfDiffSigmas = 0x861b0;
    constexpr std::uint32_t kBnfDiffSigmas = 0x862d8;

    write_kernels(registers, tuning.tnf, state.snr);
    write_iir_s2_weight(registers, tuning.tnf, state.snr);
    registers.add({0x88098, 26, 26}, 0);
    registers.add(kStartingUp, state.runs < static_cast<std::uint32_t>(state.fir_count));
    write_temporal_alpha(registers, tuning.tnf, state.tnf_strength);
    write_fir_image_weights(registers, tuning.tnf, state.tnf_strength);

    write_fpn_tables(registers, tuning, curves);
    write_impacts(registers, tuning, state);
    write_diff_sigmas(registers, kPnfDiffSigmas, tuning.pnf.diff_sigma, state.snr, /*unity=*/40);
    write_salt_and_pepper(registers, tuning.pnf, state.snr);
    write_diff_sigmas(registers, kBnfDiffSigmas, tuning.bnf.diff_sigma, state.snr, /*unity=*/8);
}

void write_fir_order_debug_registers(RegisterList& registers, TemporalTuning const& tuning, FilterState const& state) {
    auto const write_weight = [&registers](WeightFields const& fields, std::uint32_t weight) {
        registers.add(fields.high, weight);
        registers.add(fields.low, weight);
    };
    write_weight(kIirS2Weight, 128);
    write_weight(kBaseWeight, 128);
    for (int image = 0; image < std::min(state.fir_count, kMaxFirImages); ++image) {
        write_weight(fir_image_weight(image), image == tuning.debug_fir_disable_nbr ? 0 : kFullWeight);
    }
    if (state.runs % 128 == 0) log_fir_order(state.fir_count, tuning.debug_fir_disable_nbr);
}

}  // namespace noise_filter
