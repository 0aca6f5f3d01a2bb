// Another framework's interpolation, loaded in front of the stand-in's to show that the noise curves follow the
// framework's: within each segment it eases in and out (a smoothstep) instead of running straight. It keeps the
// rest of the contract: exact at the points, the end values beyond the ends, the first value for NaN, the common
// length of unequal lists, 0 for empty ones, and the outermost segments continued straight where asked.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "vestra/algo_helpers.h"

namespace AlgoHelpers {
namespace {

float eased(float x, float x0, float x1, float y0, float y1) {
    float const t = (x - x0) / (x1 - x0);
    return y0 + (y1 - y0) * (t * t * (3 - 2 * t));
}

float straight(float x, float x0, float x1, float y0, float y1) { return y0 + (y1 - y0) * ((x - x0) / (x1 - x0)); }

float continued(float x, std::vector<float> const& xs, std::vector<float> const& ys, std::size_t count) {
    if (x < xs[0]) {
        for (std::size_t i = 0; i + 1 < count; ++i) {
            if (xs[i] < xs[i + 1]) return straight(x, xs[i], xs[i + 1], ys[i], ys[i + 1]);
        }
    } else {
        for (std::size_t i = count - 1; i > 0; --i) {
            if (xs[i - 1] < xs[i]) return straight(x, xs[i - 1], xs[i], ys[i - 1], ys[i]);
        }
    }
    return x < xs[0] ? ys[0] : ys[count - 1];
}

}  // namespace

float interp(float x, std::vector<float> const& xs, std::vector<float> const& ys) {
    std::size_t const count = std::min(xs.size(), ys.size());
    if (count == 0) return 0;
    if (!(x >= xs[0])) return ys[0];
    if (x >= xs[count - 1]) return ys[count - 1];
    std::size_t i = 0;
    while (!(x < xs[i + 1])) ++i;
    return x == xs[i] ? ys[i] : eased(x, xs[i], xs[i + 1], ys[i], ys[i + 1]);
}

void interp(std::vector<float> const& x, std::vector<float> const& xs, std::vector<float> const& ys,
            std::vector<float>& out, bool extrapolate) {
    std::size_t const count = std::min(xs.size(), ys.size());
    out.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        bool const outside = count > 0 && (x[i] < xs[0] || x[i] > xs[count - 1]);
        out[i] = extrapolate && outside ? continued(x[i], xs, ys, count) : interp(x[i], xs, ys);
    }
}

std::vector<float> interp(std::vector<float> const& x, std::vector<float> const& xs, std::vector<float> const& ys) {
    std::vector<float> out;
    interp(x, xs, ys, out, false);
    return out;
}

}  // namespace AlgoHelpers
