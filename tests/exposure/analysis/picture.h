#pragma once

#include <cstddef>
#include <map>
#include <vector>

/// The cumulative histogram and cumulative first moment (levels as fractions of white) that the analysers read.
struct Picture {
    std::vector<float> cum;
    std::vector<float> moment;
};

/// The cumulative forms of a histogram of `bins` bins that has `counts` in the given bins and nothing elsewhere.
inline Picture picture(std::map<std::size_t, double> const& counts, std::size_t bins = 2048) {
    Picture result;
    double cum = 0;
    double moment = 0;
    for (std::size_t i = 0; i < bins; ++i) {
        double const count = counts.contains(i) ? counts.at(i) : 0;
        cum += count;
        moment += count * (static_cast<double>(i) + 0.5) / static_cast<double>(bins);
        result.cum.push_back(static_cast<float>(cum));
        result.moment.push_back(static_cast<float>(moment));
    }
    return result;
}
