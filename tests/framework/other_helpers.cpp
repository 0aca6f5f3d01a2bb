// Another framework's spacing, rounding and limiting, loaded in front of the stand-in's to show that the blocks take
// these from the framework instead of computing them by hand. Each departs from the stand-in's where every such use
// shows it:
// - `linspace` eases in and out (a smoothstep of the even spacing), keeping the count and both end points;
// - `round_vec` rounds down;
// - `clip_vec` gives `hi` for NaN.
#include <cmath>
#include <cstddef>
#include <vector>

#include "vestra/algo_helpers.h"

namespace AlgoHelpers {

std::vector<float> linspace(float start, float stop, unsigned n, bool endpoint) {
    std::vector<float> values(n);
    if (values.empty()) return values;
    double const steps = static_cast<double>(values.size() - (endpoint ? 1 : 0));
    for (std::size_t i = 0; i < values.size(); ++i) {
        double const t = steps > 0 ? static_cast<double>(i) / steps : 0;
        values[i] = static_cast<float>(start + (static_cast<double>(stop) - start) * (t * t * (3 - 2 * t)));
    }
    values.front() = start;
    if (endpoint && values.size() > 1) values.back() = stop;
    return values;
}

std::vector<float> round_vec(std::vector<float> values) {
    for (float& value : values) value = std::floor(value);
    return values;
}

std::vector<float> clip_vec(std::vector<float> values, float lo, float hi) {
    for (float& value : values)
        value = std::isnan(value) ? hi : lo > hi ? lo : value < lo ? lo : value > hi ? hi : value;
    return values;
}

}  // namespace AlgoHelpers
