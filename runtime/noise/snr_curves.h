#pragma once

#include <vector>

#include "runtime/spacing.h"
#include "types/noise.h"

/// `n` ascending levels: the fixed ones, and the rest evenly spaced from `start` to `stop`. The fixed levels are all
/// kept, even when there are more than `n`.
std::vector<float> make_level_grid(float start, float stop, unsigned n, std::vector<float> const& fixed_levels);

/// What becomes of noise that passes through the curve `xs` to `ys`. Each vector of `noise` holds a standard deviation
/// for every level; its Gaussian is sampled at the level and at `count` offsets on each side, out to `range` standard
/// deviations. Throws `std::length_error` for an empty curve.
std::vector<std::vector<float>> noise_through_curve(std::vector<float> const& levels,
                                                    std::vector<std::vector<float>> const& noise,
                                                    std::vector<float> const& xs, std::vector<float> const& ys,
                                                    unsigned count, float range);

/// The noise of red, green and blue at `n` codes of the companding curve `xs` (linear levels) to `ys` (codes).
///
/// The codes run from `black_level` to `max_value` of the first record (with two exposures, of the short one), so
/// callers put the top code there. Throws `std::invalid_argument` unless `has_required_records(model)`, and
/// `std::length_error` for an empty curve.
snr_rgb compute_snr_rgb(unsigned n, noise_properties const& model, std::vector<float> const& xs,
                        std::vector<float> const& ys, std::vector<float> const& fixed_levels);

/// Carries Gaussian noise through a curve by sampling it. It keeps its storage, so that once warm it allocates nothing.
class NoiseTransfer {
public:
    /// The Gaussian is sampled at the level and at `count` offsets on each side, out to `range` standard deviations.
    NoiseTransfer(unsigned count, float range);

    /// Takes the curve `xs` to `ys`, continued to negative inputs, where noise around black reaches. Throws
    /// `std::length_error` for an empty curve.
    void set_curve(std::vector<float> const& xs, std::vector<float> const& ys);

    /// The curve's values at the levels, continued beyond its ends.
    void centres(std::vector<float> const& levels, std::vector<float>& out) const;

    /// Replaces the standard deviation at each level by the one after the curve. `centres` holds the curve's values
    /// at the levels.
    void apply(std::vector<float> const& levels, std::vector<float> const& centres, std::vector<float>& sigmas);

private:
    void sample(float level, float sigma);
    float spread_around(double centre) const;

    std::vector<float> xs_;
    std::vector<float> ys_;
    std::vector<float> offsets_;
    std::vector<double> weights_;
    double total_weight_ = 1;

    std::vector<float> samples_;  ///< below the level, then above it, ascending
    std::vector<float> values_;   ///< the curve at each sample
};

/// Builds what `compute_snr_rgb` gives into a value of the caller's, and keeps its storage between builds.
class SnrRgbBuilder {
public:
    SnrRgbBuilder();

    void build(snr_rgb& out, unsigned n, noise_properties const& model, std::vector<float> const& xs,
               std::vector<float> const& ys, std::vector<float> const& fixed_levels);

private:
    void build_blended(snr_rgb& out, unsigned n, noise_properties const& model, std::vector<float> const& xs,
                       std::vector<float> const& ys, std::vector<float> const& fixed_levels);

    /// Fills in the noise of a curve whose codes are in place and whose linear levels and centres are computed.
    template <class Noise>
    void fill_noise(snr_curve& curve, Noise const& noise);

    NoiseTransfer transfer_;
    CachedSpacing spacing_;              ///< the grid's evenly spaced codes, which seldom change
    std::vector<float> linear_;          ///< the linear level of each code
    std::vector<float> centres_;         ///< the code again, through the continued curve
    std::vector<float> zone_and_fixed_;  ///< the fixed levels of a grid with a blend zone
};
