#include "image_quality/tone_mapping/tone_registers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::uint32_t kStride = 4;
constexpr std::uint32_t kUnity = 64;  // of the gains and weights with six fractional bits

constexpr Field kEnable{0x82018, 0, 0};
constexpr Field kGainTableAxis{0x82018, 3, 4};
constexpr Field kLocalContrastAxis{0x82018, 5, 5};
constexpr Field kLocalContrastGain{0x82018, 7, 15};
constexpr Field kLocalContrastTable{0x82040, 0, 6};
constexpr std::size_t kTablePoints = 17;

constexpr Field kStretchGains[] = {{0x820f8, 0, 9}, {0x820f8, 10, 19}, {0x820f8, 20, 29}};
constexpr Field kStretchOffsets[] = {{0x82100, 0, 23}, {0x82108, 0, 23}, {0x82110, 0, 23}};

constexpr FieldValue kFixedControls[] = {{{0x82018, 16, 17}, 0}, {{0x82018, 6, 6}, 0}};

/// The first register of a bank of `kTablePoints` that are all alike.
constexpr FieldValue kFixedTableEntry[] = {
    {{0x82548, 0, 6}, kUnity}, {{0x82548, 7, 13}, 0}, {{0x82548, 14, 20}, kUnity}, {{0x82548, 21, 27}, 0}};

/// BT.601, in 256ths.
constexpr FieldValue kLumaWeights[] = {{{0x82028, 0, 8}, 77}, {{0x82028, 9, 17}, 150}, {{0x82028, 18, 26}, 29}};

// Bit 12 of this register is the noise filter's.
constexpr Field kFilterEnable{0x86028, 13, 13};
constexpr FieldValue kFilterOff[] = {{kFilterEnable, 0}, {{0x86028, 4, 4}, 0}};

constexpr Field kKnotLevel{0x86300, 0, 10};
constexpr Field kKnotThreshold{0x86300, 16, 26};
constexpr std::size_t kKnots = 16;

constexpr Field kSigmaScales[kToneFilterScales] = {
    {0x86388, 0, 7}, {0x86388, 8, 15}, {0x86388, 16, 23}, {0x86388, 24, 31}};
constexpr std::uint32_t kGaussWeightRegisters[] = {0x86398, 0x863a0};

constexpr FieldValue kFixedFilterControls[] = {
    {{0x863e8, 0, 0}, 1}, {{0x863e8, 22, 22}, 0}, {{0x863e8, 1, 10}, 1}, {{0x863e8, 11, 21}, 0},
    {{0x863d8, 0, 6}, 0}, {{0x863d8, 7, 13}, 0},  {{0x86028, 4, 4}, 1},  {{0x86028, 5, 11}, 64},
};

void add_local_contrast(RegisterList& registers, float gain, int axis) {
    registers.add_rounded(kLocalContrastGain, gain * kUnity);
    registers.add(kLocalContrastAxis, axis);
    for (std::size_t i = 0; i < kTablePoints; ++i) registers.add(kLocalContrastTable.in_bank(i, kStride), kUnity);
}

void add_black_stretch(RegisterList& registers, float offset) {
    for (Field field : kStretchGains) registers.add_rounded(field, 128 / (1 - offset));
    for (Field field : kStretchOffsets) registers.add(field, stretch_offset_code(offset));
}

/// The threshold rises with the level as far as `linear_end` and is flat from there. The black boost lifts its foot.
void add_threshold_curve(RegisterList& registers, ToneTuning::Filter const& tuning, float linear_end, float threshold) {
    constexpr float kTop = 2047;
    float const slope = threshold / ((1 - std::log(linear_end)) * linear_end);
    float const break_point = std::min(linear_end, tuning.max_break_point);
    float const at_break_point = slope * break_point * kTop;
    float const plateau = slope * linear_end * kTop;

    std::size_t knot = 0;
    auto const add_knot = [&](float level, float value) {
        registers.add_rounded(kKnotLevel.in_bank(knot, kStride), level * kTop);
        registers.add_rounded(kKnotThreshold.in_bank(knot, kStride), value);
        ++knot;
    };
    add_knot(0, at_break_point * tuning.black_boost);
    add_knot(break_point, at_break_point);
    add_knot(linear_end, plateau);
    while (knot < kKnots) add_knot(1, plateau);
}

void add_filter_kernel(RegisterList& registers, ToneTuning::Filter const& tuning) {
    for (std::size_t i = 0; i < kToneFilterScales; ++i) {  // the last scale lies in the lowest bits
        registers.add_rounded(kSigmaScales[i], tuning.sigma_scales[kToneFilterScales - 1 - i] * 8);
    }

    auto const weight = round_cast<std::uint32_t>(tuning.gauss_weight * kUnity);
    for (std::uint32_t address : kGaussWeightRegisters) {
        registers.add({address, 0, 6}, 0);
        registers.add({address, 7, 13}, kUnity - weight);
        registers.add({address, 14, 20}, weight);
    }
}

}  // namespace

int stretch_offset_code(float offset) {
    constexpr int kTop = (1 << 24) - 1;
    return AlgoHelpers::clip(round_cast<int>(offset * kTop), 0, kTop);
}

void add_tone_registers(RegisterList& registers, ToneTuning const& tuning, float local_contrast_gain,
                        float stretch_offset) {
    add_local_contrast(registers, local_contrast_gain, tuning.local_contrast.lut_axis);
    add_black_stretch(registers, stretch_offset);
    registers.add(kEnable, 1);
    registers.add(kGainTableAxis, tuning.lut_axis);
    registers.add(kFixedControls);
    for (std::size_t i = 0; i < kTablePoints; ++i) {
        for (auto const& [field, value] : kFixedTableEntry) registers.add(field.in_bank(i, kStride), value);
    }
    registers.add(kLumaWeights);
}

void add_tone_filter_registers(RegisterList& registers, ToneTuning::Filter const& tuning, float linear_end,
                               float threshold_scale) {
    registers.add(kFilterEnable, 1);
    add_threshold_curve(registers, tuning, linear_end, tuning.contrast_threshold * threshold_scale);
    add_filter_kernel(registers, tuning);
    registers.add(kFixedFilterControls);
}

void add_tone_filter_off_registers(RegisterList& registers) { registers.add(kFilterOff); }
