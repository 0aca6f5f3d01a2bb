/*
 * Computes the noise that remains after a companding curve, per colour and over a grid of codes. A
 * build sets the curve, lays out the grid, maps the codes back to linear levels by swapping the
 * curve's axes, evaluates the noise model there, and carries each sigma through the curve by
 * weighted sampling. Later steps read what earlier ones left in the members, so the linear levels
 * and centres must belong to the current grid before the noise is filled in. Two exposures take a
 * separate path with a blend zone and a grid for each colour.
 */
#include "runtime/noise/snr_curves.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "runtime/noise/noise_model.h"
#include "runtime/spacing.h"
#include "vestra/algo_helpers.h"

namespace {

using AlgoHelpers::interp;

constexpr unsigned kOffsetCount = 10;
constexpr float kOffsetRange = 5.0f;  // standard deviations

/// Continues a curve to negative inputs: the negated values in reverse, from the last one to the first, then the values
/// after the first. A curve that starts at 0 thus becomes odd, minus its value at x at -x.
void mirror(std::vector<float> const& values, std::size_t count, std::vector<float>& extended) {
    // An empty curve would make 2 * count - 1 wrap around. Otherwise {0, 2, 5} becomes {-5, -2, 0,
    // 2, 5}; at i = 0 both writes hit the middle and the negated one stays.
    if (count == 0) throw std::length_error("The companding curve is empty");
    extended.resize(2 * count - 1);
    for (std::size_t i = 0; i < count; ++i) {
        extended[count - 1 + i] = values[i];
        extended[count - 1 - i] = -values[i];
    }
}

void fill_level_grid(float start, float stop, unsigned n, std::vector<float> const& fixed_levels,
                     CachedSpacing& spacing, std::vector<float>& grid) {
    // Capping the number at n keeps n - fixed from wrapping. With n = 10 and 2 fixed levels, 8 are
    // spaced; with n = 3 and 5 fixed levels, none are and the grid holds 5.
    auto const fixed = static_cast<unsigned>(std::min<std::size_t>(fixed_levels.size(), n));
    std::vector<float> const& spaced = spacing.linspace(start, stop, n - fixed, true);
    grid.assign(spaced.begin(), spaced.end());
    grid.insert(grid.end(), fixed_levels.begin(), fixed_levels.end());

    // NaN has no place in the order, and would lead the sort out of the vector.
    std::sort(grid.begin(), std::partition(grid.begin(), grid.end(), [](float level) { return !std::isnan(level); }));
}

/// Selects a colour's white-balance gain in a record.
using ColourGain = float noise_data::*;

constexpr ColourGain kColours[] = {&noise_data::r_gain, &noise_data::g_gain, &noise_data::b_gain};

// Any gain other than red or green selects blue, so a further entry in kColours would need its own
// case here.
snr_curve& curve_of(snr_rgb& out, ColourGain colour) {
    return colour == &noise_data::r_gain ? out.r : colour == &noise_data::g_gain ? out.g : out.b;
}

// The operators act on standard deviations, not variances, so a mix of two exposures is a linear
// interpolation of their sigmas.
struct Sigmas {
    float temporal;
    float fpn;

    Sigmas operator*(float factor) const { return {temporal * factor, fpn * factor}; }
    Sigmas operator+(Sigmas const& other) const { return {temporal + other.temporal, fpn + other.fpn}; }
};

Sigmas sigmas_at(float level, noise_data const& record) {
    return {temporal_noise_sigma(level, record), fixed_pattern_noise_sigma(level, record)};
}

/// The noise of two merged exposures in one colour.
struct BlendedNoise {
    noise_data const& long_record;
    noise_data const& short_record;
    noise_blend const& blend;
    ColourGain colour;
    float start_code;
    float stop_code;

    // The weights give the short exposure's share. With codes 100 to 300 and weights 0 to 1, code
    // 150 gives w = 0.25 and a short share of 0.25. Equal zone ends take w = 0, which avoids 0 /
    // 0. Inside the zone both exposures are scaled by the long record's output gain.
    Sigmas operator()(float code, float level) const {
        if (code < start_code) return merged(long_record, level) * output_gain(long_record);
        if (code > stop_code) return merged(short_record, level) * output_gain(short_record);

        Sigmas const of_long = merged(long_record, level);
        Sigmas const of_short = merged(short_record, level);
        auto const mix = [&](float short_share) { return of_short * short_share + of_long * (1 - short_share); };
        float const w = stop_code == start_code ? 0 : (code - start_code) / (stop_code - start_code);
        return (mix(blend.stop_weight) * w + mix(blend.start_weight) * (1 - w)) * output_gain(long_record);
    }

    // Undoes all three gains to reach the record's own level, but reapplies only merge_gain;
    // output_gain supplies the other two. With gains 2, 4 and 1.5, level 1200 is evaluated at 100,
    // and outside the zone its sigma is scaled by 4 and then by 3.
    Sigmas merged(noise_data const& record, float level) const {
        return sigmas_at(level / (record.global_gain * record.merge_gain * record.*colour), record) * record.merge_gain;
    }

    float output_gain(noise_data const& record) const { return record.global_gain * record.*colour; }
};

}  // namespace

NoiseTransfer::NoiseTransfer(unsigned count, float range)
    : offsets_(AlgoHelpers::linspace(range, 0, count, false)),
      weights_(count),
      samples_(2 * std::size_t{count}),
      values_(2 * std::size_t{count}) {
    for (std::size_t k = 0; k < offsets_.size(); ++k) {
        float const weight = std::exp(-(offsets_[k] * offsets_[k]) * 0.5f);
        weights_[k] = weight;
        // Each weight serves the samples on both sides, and the initial 1 stands for the centre,
        // whose weight is exp(0).
        total_weight_ += 2 * weight;
    }
}

void NoiseTransfer::set_curve(std::vector<float> const& xs, std::vector<float> const& ys) {
    std::size_t const count = std::min(xs.size(), ys.size());
    mirror(xs, count, xs_);
    mirror(ys, count, ys_);
}

void NoiseTransfer::centres(std::vector<float> const& levels, std::vector<float>& out) const {
    interp(levels, xs_, ys_, out, true);
}

// The sigmas are both input and output, and they and the centres need an element for each level.
// The sample buffers are overwritten for every level, so one object cannot serve two threads at
// once.
void NoiseTransfer::apply(std::vector<float> const& levels, std::vector<float> const& centres,
                          std::vector<float>& sigmas) {
    for (std::size_t i = 0; i < levels.size(); ++i) {
        sample(levels[i], sigmas[i]);
        interp(samples_, xs_, ys_, values_, false);
        sigmas[i] = spread_around(centres[i]);
    }
}

/// The samples ascend, so that the interpolation walks along the curve instead of searching it for each one.
void NoiseTransfer::sample(float level, float sigma) {
    // The offsets run from the largest down, so filling from both ends gives ascending order.
    // Offsets 2 and 1 with level 10 and sigma 3 give 4, 7, 13, 16; the level itself enters only as
    // the centre.
    std::size_t const last = samples_.size() - 1;
    for (std::size_t k = 0; k < offsets_.size(); ++k) {
        float const distance = offsets_[k] * sigma;
        samples_[k] = level - distance;
        samples_[last - k] = level + distance;
    }
}

// Takes the weighted mean of the squares less the square of the weighted mean. Centre 0 with
// samples -1 and 1 of weight 0.6 gives 1.2 / 2.2, about 0.545, before the root. The sums are
// double because the variance can be a small difference of large numbers.
float NoiseTransfer::spread_around(double centre) const {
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

SnrRgbBuilder::SnrRgbBuilder() : transfer_(kOffsetCount, kOffsetRange) {}

// The curve first receives the sigmas in linear levels, which the two apply calls then replace by
// those in codes.
template <class Noise>
void SnrRgbBuilder::fill_noise(snr_curve& curve, Noise const& noise) {
    curve.fpn.resize(curve.signal.size());
    curve.temporal.resize(curve.signal.size());
    for (std::size_t i = 0; i < curve.signal.size(); ++i) {
        Sigmas const sigmas = noise(curve.signal[i], linear_[i]);
        curve.fpn[i] = sigmas.fpn;
        curve.temporal[i] = sigmas.temporal;
    }
    transfer_.apply(linear_, centres_, curve.fpn);
    transfer_.apply(linear_, centres_, curve.temporal);
}

void SnrRgbBuilder::build(snr_rgb& out, unsigned n, noise_properties const& model, std::vector<float> const& xs,
                          std::vector<float> const& ys, std::vector<float> const& fixed_levels) {
    // This comes before any access to the records, since front() and the indexing below rely on
    // it.
    if (!has_required_records(model)) throw std::invalid_argument("The noise model lacks a record");
    transfer_.set_curve(xs, ys);
    if (!model.blend.is_single_exposure()) return build_blended(out, n, model, xs, ys, fixed_levels);

    // The colours share their codes, and so the linear levels and the centres of the noise.
    noise_data const& first = model.noise_data.span().front();
    // The grid takes its range from the first record, but the noise comes from this one, which may
    // be another.
    noise_data const& record = model.noise_data.span()[model.index_long_exposure];
    fill_level_grid(first.black_level, static_cast<float>(first.max_value), n, fixed_levels, spacing_, out.r.signal);
    out.g.signal = out.r.signal;
    out.b.signal = out.r.signal;
    interp(out.r.signal, ys, xs, linear_, true);
    transfer_.centres(linear_, centres_);

    for (ColourGain colour : kColours) {
        // The level is divided by the gain to reach raw levels and the sigma multiplied by it to
        // return; merge_gain plays no part with one exposure.
        float const gain = record.global_gain * record.*colour;
        fill_noise(curve_of(out, colour), [&](float, float level) { return sigmas_at(level / gain, record) * gain; });
    }
}

void SnrRgbBuilder::build_blended(snr_rgb& out, unsigned n, noise_properties const& model, std::vector<float> const& xs,
                                  std::vector<float> const& ys, std::vector<float> const& fixed_levels) {
    noise_data const& long_record = model.noise_data.span()[model.index_long_exposure];
    noise_data const& short_record = model.noise_data.span()[index_short_exposure(model)];
    auto const long_range = static_cast<float>(long_record.max_value);

    // The first two slots are rewritten with each colour's zone ends, while the caller's fixed
    // levels behind them are copied once.
    zone_and_fixed_.resize(2 + fixed_levels.size());
    std::ranges::copy(fixed_levels, zone_and_fixed_.begin() + 2);
    for (ColourGain colour : kColours) {
        float const gain = model.blend.wb_comp_enable != 0
                               ? 1
                               : long_record.merge_gain * long_record.global_gain * long_record.*colour;
        // The limits are fractions of the long range: 0.5 of 4000 with a gain of 8 is linear level
        // 16000, which the curve turns into a code. As fixed levels, both ends become grid points.
        float const start = zone_and_fixed_[0] = interp(gain * (long_range * model.blend.start), xs, ys);
        float const stop = zone_and_fixed_[1] = interp(gain * (long_range * model.blend.stop), xs, ys);

        snr_curve& curve = curve_of(out, colour);
        fill_level_grid(short_record.black_level, static_cast<float>(short_record.max_value), n, zone_and_fixed_,
                        spacing_, curve.signal);
        interp(curve.signal, ys, xs, linear_, true);
        transfer_.centres(linear_, centres_);
        fill_noise(curve, BlendedNoise{long_record, short_record, model.blend, colour, start, stop});
    }
}

std::vector<float> make_level_grid(float start, float stop, unsigned n, std::vector<float> const& fixed_levels) {
    std::vector<float> grid;
    CachedSpacing spacing;
    fill_level_grid(start, stop, n, fixed_levels, spacing, grid);
    return grid;
}

std::vector<std::vector<float>> noise_through_curve(std::vector<float> const& levels,
                                                    std::vector<std::vector<float>> const& noise,
                                                    std::vector<float> const& xs, std::vector<float> const& ys,
                                                    unsigned count, float range) {
    NoiseTransfer transfer(count, range);
    transfer.set_curve(xs, ys);
    std::vector<float> centres;
    transfer.centres(levels, centres);
    std::vector<std::vector<float>> result = noise;
    for (std::vector<float>& sigmas : result) {
        // A vector shorter than the levels is padded with sigmas of 0, and a longer one is cut.
        sigmas.resize(levels.size());
        transfer.apply(levels, centres, sigmas);
    }
    return result;
}

snr_rgb compute_snr_rgb(unsigned n, noise_properties const& model, std::vector<float> const& xs,
                        std::vector<float> const& ys, std::vector<float> const& fixed_levels) {
    snr_rgb out;
    SnrRgbBuilder().build(out, n, model, xs, ys, fixed_levels);
    return out;
}
