#include "runtime/noise/snr_curves.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "runtime/noise/noise_model.h"
#include "vestra/algo_helpers.h"

namespace {

using AlgoHelpers::interp;

constexpr unsigned kOffsetCount = 10;
constexpr float kOffsetRange = 5.0f;  // standard deviations

/// Continues a curve to negative inputs, where noise around black reaches.
std::vector<float> mirrored(std::vector<float> const& values, std::size_t count) {
    if (count == 0) throw std::length_error("The companding curve is empty");
    std::vector<float> extended(2 * count - 1);
    for (std::size_t i = 0; i < count; ++i) {
        extended[count - 1 + i] = values[i];
        extended[count - 1 - i] = -values[i];
    }
    return extended;
}

/// Carries Gaussian noise through a curve by sampling it.
class NoiseTransfer {
public:
    NoiseTransfer(std::vector<float> const& xs, std::vector<float> const& ys, unsigned count, float range)
        : xs_(mirrored(xs, std::min(xs.size(), ys.size()))),
          ys_(mirrored(ys, std::min(xs.size(), ys.size()))),
          offsets_(AlgoHelpers::linspace(range, 0, count, false)),
          weights_(count),
          samples_(2 * offsets_.size()) {
        for (std::size_t k = 0; k < offsets_.size(); ++k) {
            float const weight = std::exp(-(offsets_[k] * offsets_[k]) * 0.5f);
            weights_[k] = weight;
            total_weight_ += 2 * weight;
        }
    }

    /// Replaces the standard deviation at each level by the one after the curve.
    void apply(std::vector<float> const& levels, std::vector<float>& sigmas) {
        interp(levels, xs_, ys_, centres_, true);
        for (std::size_t i = 0; i < levels.size(); ++i) {
            sample(levels[i], sigmas[i]);
            sigmas[i] = spread_around(centres_[i]);
        }
    }

private:
    /// The samples ascend, so that the interpolation walks along the curve instead of searching it for each one.
    void sample(float level, float sigma) {
        std::size_t const last = samples_.size() - 1;
        for (std::size_t k = 0; k < offsets_.size(); ++k) {
            float const distance = offsets_[k] * sigma;
            samples_[k] = level - distance;
            samples_[last - k] = level + distance;
        }
        interp(samples_, xs_, ys_, values_, false);
    }

    float spread_around(double centre) const {
        std::size_t const last = values_.size() - 1;
        double sum = centre;
        double squares = centre * centre;
        for (std::size_t k = 0; k < weights_.size(); ++k) {
            double const below = values_[k];
            double const above = values_[last - k];
            sum += (below + above) * weights_[k];
            squares += (below * below + above * above) * weights_[k];
        }
        double const variance = squares / total_weight_ - ((sum / total_weight_) * sum) / total_weight_;
        return variance < 0 ? 0 : std::sqrt(static_cast<float>(variance));  // rounding can take 0 below 0
    }

    std::vector<float> xs_;
    std::vector<float> ys_;
    std::vector<float> offsets_;
    std::vector<double> weights_;
    double total_weight_ = 1;

    std::vector<float> centres_;
    std::vector<float> samples_;
    std::vector<float> values_;
};

/// Selects a colour's white-balance gain in a record.
using ColourGain = float noise_data::*;

struct Sigmas {
    float temporal;
    float fpn;

    Sigmas operator*(float factor) const { return {temporal * factor, fpn * factor}; }
    Sigmas operator+(Sigmas const& other) const { return {temporal + other.temporal, fpn + other.fpn}; }
};

Sigmas sigmas_at(float level, noise_data const& record) {
    return {temporal_noise_sigma(level, record), fixed_pattern_noise_sigma(level, record)};
}

/// Builds the curves of the three colours over one companding curve.
class CurveBuilder {
public:
    CurveBuilder(std::vector<float> const& xs, std::vector<float> const& ys)
        : xs_(xs), ys_(ys), transfer_(xs, ys, kOffsetCount, kOffsetRange) {}

    /// `noise` gives the linear noise for a code and its linear level.
    snr_curve build(std::vector<float> codes, auto const& noise) {
        interp(codes, ys_, xs_, linear_, true);
        std::vector<float> fpn(codes.size());
        std::vector<float> temporal(codes.size());
        for (std::size_t i = 0; i < codes.size(); ++i) {
            Sigmas const sigmas = noise(codes[i], linear_[i]);
            fpn[i] = sigmas.fpn;
            temporal[i] = sigmas.temporal;
        }
        transfer_.apply(linear_, fpn);
        transfer_.apply(linear_, temporal);
        return {std::move(codes), std::move(fpn), std::move(temporal)};
    }

private:
    std::vector<float> const& xs_;
    std::vector<float> const& ys_;
    NoiseTransfer transfer_;
    std::vector<float> linear_;
};

snr_rgb for_each_colour(auto const& curve_of) {
    return {curve_of(&noise_data::r_gain), curve_of(&noise_data::g_gain), curve_of(&noise_data::b_gain)};
}

/// The noise of two merged exposures in one colour.
struct BlendedNoise {
    noise_data const& long_record;
    noise_data const& short_record;
    noise_blend const& blend;
    ColourGain colour;
    float start_code;
    float stop_code;

    Sigmas operator()(float code, float level) const {
        if (code < start_code) return merged(long_record, level) * output_gain(long_record);
        if (code > stop_code) return merged(short_record, level) * output_gain(short_record);

        Sigmas const of_long = merged(long_record, level);
        Sigmas const of_short = merged(short_record, level);
        auto const mix = [&](float short_share) { return of_short * short_share + of_long * (1 - short_share); };
        float const w = stop_code == start_code ? 0 : (code - start_code) / (stop_code - start_code);
        return (mix(blend.stop_weight) * w + mix(blend.start_weight) * (1 - w)) * output_gain(long_record);
    }

    Sigmas merged(noise_data const& record, float level) const {
        return sigmas_at(level / (record.global_gain * record.merge_gain * record.*colour), record) * record.merge_gain;
    }

    float output_gain(noise_data const& record) const { return record.global_gain * record.*colour; }
};

snr_rgb compute_blended_snr_rgb(unsigned n, noise_properties const& model, std::vector<float> const& xs,
                                std::vector<float> const& ys, std::vector<float> const& fixed_levels) {
    noise_data const& long_record = model.noise_data.span()[model.index_long_exposure];
    noise_data const& short_record = model.noise_data.span()[index_short_exposure(model)];
    auto const long_range = static_cast<float>(long_record.max_value);

    CurveBuilder builder(xs, ys);
    std::vector<float> zone_and_fixed(2 + fixed_levels.size());
    std::ranges::copy(fixed_levels, zone_and_fixed.begin() + 2);
    return for_each_colour([&](ColourGain colour) {
        float const gain = model.blend.wb_comp_enable != 0
                               ? 1
                               : long_record.merge_gain * long_record.global_gain * long_record.*colour;
        float const start = zone_and_fixed[0] = interp(gain * (long_range * model.blend.start), xs, ys);
        float const stop = zone_and_fixed[1] = interp(gain * (long_range * model.blend.stop), xs, ys);
        return builder.build(
            make_level_grid(short_record.black_level, static_cast<float>(short_record.max_value), n, zone_and_fixed),
            BlendedNoise{long_record, short_record, model.blend, colour, start, stop});
    });
}

}  // namespace

std::vector<float> make_level_grid(float start, float stop, unsigned n, std::vector<float> const& fixed_levels) {
    std::vector<float> grid(std::max<std::size_t>(n, fixed_levels.size()));
    std::size_t const spaced = grid.size() - fixed_levels.size();
    AlgoHelpers::linspace(start, stop, std::span(grid).first(spaced), true);
    std::ranges::copy(fixed_levels, std::span(grid).subspan(spaced).begin());

    // NaN has no place in the order, and would lead the sort out of the vector.
    std::sort(grid.begin(), std::partition(grid.begin(), grid.end(), [](float level) { return !std::isnan(level); }));
    return grid;
}

std::vector<std::vector<float>> noise_through_curve(std::vector<float> const& levels,
                                                    std::vector<std::vector<float>> const& noise,
                                                    std::vector<float> const& xs, std::vector<float> const& ys,
                                                    unsigned count, float range) {
    NoiseTransfer transfer(xs, ys, count, range);
    std::vector<std::vector<float>> result = noise;
    for (std::vector<float>& sigmas : result) {
        sigmas.resize(levels.size());
        transfer.apply(levels, sigmas);
    }
    return result;
}

snr_rgb compute_snr_rgb(unsigned n, noise_properties const& model, std::vector<float> const& xs,
                        std::vector<float> const& ys, std::vector<float> const& fixed_levels) {
    if (!has_required_records(model)) throw std::invalid_argument("The noise model lacks a record");
    if (!model.blend.is_single_exposure()) return compute_blended_snr_rgb(n, model, xs, ys, fixed_levels);

    noise_data const& first = model.noise_data.span().front();
    noise_data const& record = model.noise_data.span()[model.index_long_exposure];
    auto const codes = make_level_grid(first.black_level, static_cast<float>(first.max_value), n, fixed_levels);

    CurveBuilder builder(xs, ys);
    return for_each_colour([&](ColourGain colour) {
        float const gain = record.global_gain * record.*colour;
        return builder.build(codes, [&](float, float level) { return sigmas_at(level / gain, record) * gain; });
    });
}
