/*
 * Turns a frame's histogram and noise curves into the numbers that steer tone mapping: a wanted
 * gain, the gain that noise permits, a motion ratio and a black level to subtract. Curves must
 * pass is_usable_for_tone_mapping beforehand, since later steps divide by their last entries. The
 * level found by the gain search is meant for noise_limited_gain, and stretch_levels supplies
 * BlackStretch::update, whose filters carry over from one call to the next.
 */
#include "image_quality/tone_mapping/tone_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "runtime/numeric.h"
#include "runtime/statistics/percentiles.h"

using AlgoHelpers::interp;

bool is_usable_for_tone_mapping(weber_curve const& weber) {
    return weber.x.size() >= 2 && weber.y.size() == weber.x.size() && weber.x.back() > 0 && all_finite(weber.x) &&
           all_finite(weber.y);
}

bool is_usable_for_tone_mapping(snr_raw const& noise) {
    return !noise.signal.empty() && noise.signal.back() > 0 && all_finite(noise.signal) && all_finite(noise.fpn) &&
           all_finite(noise.temporal);
}

ToneGainSearch::Result ToneGainSearch::run(std::span<std::uint32_t const> bins, weber_curve const& weber) {
    // Placing the bins interpolates the curve for the whole histogram, so it is repeated only when
    // the bin count or the curve changes. Before the first run levels_ is empty, which forces it.
    if (bins.size() != levels_.size() || weber.x != weber_.x || weber.y != weber_.y) place_bins(bins.size(), weber);

    double pixels = bins[0];  // exact, and much cheaper to convert on the target than a 64-bit integer
    float best_level = levels_[0];
    float best_slope = static_cast<float>(pixels) / best_level;
    for (std::size_t i = 1; i < bins.size(); ++i) {
        pixels += bins[i];
        float const slope = static_cast<float>(pixels) / levels_[i];
        if (slope > best_slope) {
            best_slope = slope;
            best_level = levels_[i];
        }
    }
    // Range over pixel total turns the slope into a gain: with half the pixels at or below level
    // 512 of 4096, it is 0.5 x 4096 / 512 = 4.
    return {best_slope * weber.x.back() / static_cast<float>(pixels), best_level};
}

void ToneGainSearch::place_bins(std::size_t count, weber_curve const& weber) {
    float const bin_width = weber.y.back() / static_cast<float>(count - 1);
    codes_.resize(count);
    codes_[0] = bin_width / 2;  // at code 0 the slope would be infinite
    for (int i = 1; i < std::ssize(codes_); ++i) codes_[i] = static_cast<float>(i) * bin_width;
    interp(codes_, weber.y, weber.x, levels_, /*extrapolate=*/false);
    weber_ = weber;
}

float noise_limited_gain(float level, weber_curve const& weber, snr_raw const& noise, float acceptancy) {
    float const range = noise.signal.back();
    float const signal = level * range / weber.x.back();
    float const temporal = interp(signal, noise.signal, noise.temporal);
    float const fixed_pattern = interp(signal, noise.signal, noise.fpn);
    float const sigma = std::sqrt(temporal * temporal + fixed_pattern * fixed_pattern);
    // Noise parts of 3 and 4 on a range of 1000 give a sigma of 5, so an acceptancy of 0.02 allows
    // a gain of 0.02 / 0.005 = 4.
    return acceptancy / (sigma / range);
}

float next_motion_ratio(float ratio, float unchanged_time, float applied_time) {
    constexpr float kDecay = 0.005f;
    // A cut from 20 ms to 5 ms gives 4 at once. When the cut returns to 1, the next run lowers the
    // ratio just to 4 - 0.005 x 3 = 3.985.
    float const cut = unchanged_time / applied_time;
    return low_pass(ratio, cut, cut > ratio ? 1 : kDecay);
}

StretchLevels stretch_levels(std::span<std::uint32_t const> bins, weber_curve const& weber,
                             std::span<float const> percentiles) {
    std::array<float, 3> positions{};
    percentile_positions(bins, percentiles.first(positions.size()), positions);

    // A position serves as a code without scaling: the pipeline's histograms have a bin for each.
    auto const level = [&](float code) { return interp(code, weber.y, weber.x) / weber.x.back(); };
    return {level(positions[0]), level(positions[1]), level(positions[2])};
}

float BlackStretch::update(StretchLevels const& levels, float snr, float exposure_factor,
                           ToneTuning::Stretch const& tuning, TonePace const& pace) {
    float const level = AlgoHelpers::clipf(levels.high, tuning.set_point, levels.median * tuning.max);
    // Capping the low level keeps the ratio at or below 1, and a level of 0 cannot be divided by.
    float const ratio = level == 0 ? 1 : std::min(levels.low, level) / level;
    level_ = low_pass(level_, level, pace.alpha(level_ < level ? tuning.more_half_time : tuning.less_half_time));
    ratio_ = low_pass(ratio_, ratio, pace.alpha(tuning.ratio_half_time));
    float const full_offset = std::max(0.0f, level_ * ratio_ - tuning.set_point);

    // A larger exposure factor widens the range, so a level found before it rose would cut into the picture.
    float const range_weight = std::min(1.0f, exposure_factor_ / exposure_factor);
    // The weight above needs the factor from before this step: on a rise from 1 to 2 it starts at
    // 0.5 and recovers as the filter catches up. A fall is taken at once, so that a later rise is
    // measured from the lower value.
    exposure_factor_ = exposure_factor_ > exposure_factor
                           ? exposure_factor
                           : low_pass(exposure_factor_, exposure_factor, pace.alpha(tuning.exposure_factor_half_time));

    static std::vector<float> const kOffAndOn{0, 1};
    float const snr_weight = interp(snr, tuning.disable_snrs, kOffAndOn);
    // The switch acts after the filters, which therefore keep following the picture while the
    // stretch is off.
    return tuning.enable ? snr_weight * range_weight * full_offset : 0;
}
