#include "image_quality/noise_filter/noise_levels.h"

#include <algorithm>

#include "runtime/numeric.h"

namespace noise_filter {

bool is_complete(snr_rgb const& curves) {
    return std::ranges::all_of(colours_of(curves), [](snr_curve const* curve) {
        std::size_t const levels = curve->signal.size();
        return levels > 0 && curve->fpn.size() == levels && curve->temporal.size() == levels;
    });
}

float largest(std::span<float const> values) {
    float result = 0;
    for (float value : values) result = std::max(result, value);
    return result;
}

float max_temporal_noise(snr_rgb const& curves) {
    return std::max({largest(curves.r.temporal), largest(curves.g.temporal), largest(curves.b.temporal)});
}

float long_level(snr_rgb const& long_curves) {
    return std::min({long_curves.r.signal.back(), long_curves.g.signal.back(), long_curves.b.signal.back()});
}

void cap_short_noise(snr_rgb& short_curves, float threshold, float max_long_noise) {
    for (snr_curve* curve : {&short_curves.r, &short_curves.g, &short_curves.b}) {
        auto const below = std::ranges::lower_bound(curve->signal, threshold) - curve->signal.begin();
        std::span const temporal(curve->temporal);
        float const cap = std::max(max_long_noise, largest(temporal.subspan(below)));
        for (float& noise : temporal.first(below)) noise = std::min(noise, cap);
    }
}

NoiseShifts noise_shifts(float quieter, float noisier, int max_total) {
    int const common = AlgoHelpers::clip(saturate_cast<int>(std::ceil(std::log2(quieter)) - 8), 0, max_total);
    int const extra = AlgoHelpers::clip(round_cast<int>(std::log2(noisier / quieter)), 0, max_total - common);
    return {common, extra, shift_factor(common) * std::max(quieter, shift_factor(extra) * noisier)};
}

StageCodes quantize_bias_sens(float bias, float sens, float noise) {
    constexpr float kMaxCode = 255;
    float const full_bias = kMaxCode * bias;
    float const limit = std::min(kMaxCode / sens, std::min(kMaxCode * kMaxCode / (noise * noise), full_bias));
    float const bias_code = full_bias / limit;
    float const sens_code = limit * sens;
    float const scale = sens_code > bias_code ? full_bias / std::ceil(bias_code)
                                              : std::max(1.0f, std::floor(sens_code)) / std::max(sens, 1 / bias);
    return {full_bias / scale, scale * sens, std::sqrt(scale)};
}

StageCodes stage_codes(StageTuning const& stage, float snr, float noise, int scale) {
    auto const divisor = static_cast<float>(scale);
    StageCodes codes = quantize_bias_sens(AlgoHelpers::interp(snr, stage.snrs, stage.bias),
                                          AlgoHelpers::interp(snr, stage.snrs, stage.sens), noise / divisor);
    codes.root /= divisor;
    return codes;
}

float stage_rate(TemporalTuning const& tuning, float snr, float noise, int scale) {
    float const iir = stage_codes(tuning.iir_s1, snr, noise, scale).root;
    float const fir = stage_codes(tuning.fir_s1, snr, noise, scale).root;
    return std::min(std::isfinite(iir) ? iir : kInfinity, fir);
}

}  // namespace noise_filter
