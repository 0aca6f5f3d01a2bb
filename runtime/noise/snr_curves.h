#pragma once

#include <vector>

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
