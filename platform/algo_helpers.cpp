/*
 * Numeric helpers on lists of floats: piecewise-linear lookup, range mapping, spaced sequences and
 * simple statistics. Both lookups reject empty lists before they build a `Polyline`, then ask
 * `spans` whether a query lies inside the points; only then may a segment be searched, and other
 * queries take an end value or an extrapolation. The helpers keep no state between calls.
 */
#include "vestra/algo_helpers.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace AlgoHelpers {
namespace {

/// The line through two points whose abscissae differ.
struct Segment {
    float x0, x1, y0, y1;

    // The test for `x0` returns `y0` even where an infinite `y1` would make the product NaN. At
    // `x1` rounding may miss `y1`, so callers handle that end themselves.
    float at(float x) const { return x == x0 ? y0 : y0 + (y1 - y0) * ((x - x0) / (x1 - x0)); }
};

/// A piecewise-linear function of at least one point. Abscissae that are out of order or NaN give meaningless values,
/// but no search leaves the lists.
class Polyline {
public:
    // Neither list may be empty, or `last_` would wrap round to a huge index.
    Polyline(std::vector<float> const& xs, std::vector<float> const& ys)
        : xs_(xs.data()), ys_(ys.data()), last_(std::min(xs.size(), ys.size()) - 1) {}

    // Half-open, so the last point is left to `end_value`. False for NaN and for a single point,
    // which has no segment to read.
    bool spans(float x) const { return x >= xs_[0] && x < xs_[last_]; }

    /// The segment that holds an `x` that the points span.
    std::size_t search(float x) const {
        std::size_t lo = 0;
        std::size_t hi = last_;
        // Keeps xs_[lo] <= x < xs_[hi], so the segment found has a width. With xs {0, 1, 1, 2} and
        // x = 1, `lo` goes 0, 1, 2: the last of the repeated points wins.
        while (hi - lo > 1) {
            std::size_t const middle = (lo + hi) / 2;
            (x < xs_[middle] ? hi : lo) = middle;
        }
        return lo;
    }

    /// The same, for an `x` that is likely to lie near segment `from`.
    std::size_t walk(std::size_t from, float x) const {
        while (x < xs_[from]) --from;
        while (!(x < xs_[from + 1])) ++from;
        return from;
    }

    Segment segment(std::size_t index) const { return {xs_[index], xs_[index + 1], ys_[index], ys_[index + 1]}; }

    // NaN fails the comparison and gets the first value.
    float end_value(float x) const { return x >= xs_[last_] ? ys_[last_] : ys_[0]; }

    float extrapolate(float x) const {
        if (x < xs_[0]) {
            // Skips repeated points, which would divide by zero. With xs {0, 0, 1}, ys {5, 6, 8}
            // and x = -1, the second segment gives 6 - 2 = 4.
            for (std::size_t i = 0; i < last_; ++i) {
                if (xs_[i] < xs_[i + 1]) return segment(i).at(x);
            }
        } else if (x > xs_[last_]) {
            for (std::size_t i = last_; i > 0; --i) {
                if (xs_[i - 1] < xs_[i]) return segment(i - 1).at(x);
            }
        }
        return end_value(x);
    }

private:
    float const* xs_;
    float const* ys_;
    std::size_t last_;
};

}  // namespace

float interp(float x, std::vector<float> const& xs, std::vector<float> const& ys) {
    if (xs.empty() || ys.empty()) return 0;
    Polyline const line(xs, ys);
    return line.spans(x) ? line.segment(line.search(x)).at(x) : line.end_value(x);
}

void interp(std::vector<float> const& x, std::vector<float> const& xs, std::vector<float> const& ys,
            std::vector<float>& out, bool extrapolate) {
    if (xs.empty() || ys.empty()) return out.assign(x.size(), 0.0f);

    out.resize(x.size());
    Polyline const line(xs, ys);
    // Empty until a query falls inside the points; that one is searched by bisection, and later
    // ones walk from the last segment used.
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < x.size();) {
        if (!line.spans(x[i])) {
            out[i] = extrapolate ? line.extrapolate(x[i]) : line.end_value(x[i]);
            ++i;
            continue;
        }
        index = index ? line.walk(*index, x[i]) : line.search(x[i]);
        Segment const segment = line.segment(*index);
        do {
            out[i] = segment.at(x[i]);
        } while (++i < x.size() && x[i] > segment.x0 && x[i] < segment.x1);
    }
}

std::vector<float> interp(std::vector<float> const& x, std::vector<float> const& xs, std::vector<float> const& ys) {
    std::vector<float> out;
    interp(x, xs, ys, out, false);
    return out;
}

float remap(float v, float from_lo, float from_hi, float to_lo, float to_hi) {
    if (from_lo == from_hi) return to_lo;
    // The source range may run downwards: v = 5 from 10..0 onto 0..100 gives 50.
    return v == from_hi ? to_hi : Segment{from_lo, from_hi, to_lo, to_hi}.at(v);
}

std::vector<float> clip_vec(std::vector<float> values, float lo, float hi) {
    for (float& value : values) value = clipf(value, lo, hi);
    return values;
}

std::vector<float> round_vec(std::vector<float> values) {
    for (float& value : values) value = std::round(value);
    return values;
}

std::vector<float> linspace(float start, float stop, unsigned n, bool endpoint) {
    std::vector<float> values(n);
    if (values.empty()) return values;
    values.front() = start;
    if (values.size() == 1) return values;

    // Five values from 0 to 1 are 0.25 apart with the endpoint and 0.2 without. The early return
    // for one value avoids a division by zero here.
    double const step = (static_cast<double>(stop) - start) / static_cast<double>(values.size() - (endpoint ? 1 : 0));
    for (std::size_t i = 1; i < values.size(); ++i)
        values[i] = static_cast<float>(start + step * static_cast<double>(i));
    // Replaces a last value that rounding may have shifted.
    if (endpoint) values.back() = stop;
    return values;
}

std::vector<float> logspace(float start, float stop, unsigned n, float base) {
    std::vector<float> values = linspace(start, stop, n, true);
    for (float& value : values) value = std::pow(base, value);
    return values;
}

float standdev(std::vector<float> const& values) {
    if (values.size() < 2) return 0;
    auto const count = static_cast<double>(values.size());
    // The 0.0 makes the sum accumulate in double.
    double const mean = std::accumulate(values.begin(), values.end(), 0.0) / count;
    double squares = 0;
    for (float value : values) squares += (value - mean) * (value - mean);
    return static_cast<float>(std::sqrt(squares / count));
}

std::size_t get_index_of_smallest(std::vector<float> const& values) {
    // For an empty list both iterators are equal, so the 0 returned is not a valid index.
    return static_cast<std::size_t>(std::min_element(values.begin(), values.end()) - values.begin());
}

}  // namespace AlgoHelpers
