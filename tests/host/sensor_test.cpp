#include "host/sensor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// The stand-in sensor's raw range: white 4095 over a black level of 64.
constexpr float kRange = 4095 - 64;

/// The bin that holds the middle pixel of a histogram.
float median_bin(histogram const& chart) {
    std::span<std::uint32_t const> const bins = chart.bins.span();
    std::uint64_t total = 0;
    for (std::uint32_t count : bins) total += count;
    std::uint64_t seen = 0;
    for (std::size_t bin = 0; bin < bins.size(); ++bin) {
        seen += bins[bin];
        if (2 * seen >= total) return static_cast<float>(bin);
    }
    return NAN;
}

struct Take {
    float median_code;
    float brightest_code;
};

/// One frame under `curve`, with the exposures in force from the first frame on.
Take companded(std::vector<sensor_exposure> const& exposures, bool discard_short, weber_curve const& curve) {
    Pxud::Sensor sensor;
    sensor.start_with(sensor_exposure_array::of(exposures));
    sensor.request_discard_short(discard_short);
    sensor.set_curve(curve);
    for (int frame = 0; frame < 3; ++frame) sensor.capture(frame, {});  // the flag takes two captures

    auto const& chart = *static_cast<histogram const*>(sensor.get_outport("companded_histogram")->get_data());
    std::span<std::uint32_t const> const bins = chart.bins.span();
    float brightest = 0;
    for (std::size_t bin = 0; bin < bins.size(); ++bin) {
        if (bins[bin] != 0) brightest = static_cast<float>(bin);
    }
    return {median_bin(chart), brightest};
}

weber_curve linear_to(float top) { return {{0, top}, {0, 2047}}; }

// At light 0 the chart's median patch is at 0.12 of white after 1/120 s at gain 1.
constexpr float kMedian = 0.12f;

TEST(Sensor, CompandsThePicturesOwnLevelsWhateverTheCurve) {
    sensor_exposure const long_one{1.0f / 120, 1};
    sensor_exposure const short_one{1.0f / 180, 1};  // two thirds of the long one, so that it clips too
    struct Case {
        char const* what;
        std::vector<sensor_exposure> exposures;
        bool discard_short;
        float white;  ///< of the picture that the sensor delivers, above black
    };
    Case const cases[] = {
        {"one exposure", {long_one}, false, kRange},
        {"two, merged", {long_one, short_one}, false, 1.5f * kRange},
        {"two, short one discarded", {long_one, short_one}, true, kRange},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        float const median_level = kMedian * kRange;  // the long exposure's, on every picture
        for (float top : {c.white, 10 * c.white, c.white / 2}) {
            Take const take = companded(c.exposures, c.discard_short, linear_to(top));
            EXPECT_NEAR(take.median_code, median_level / top * 2047, 1) << top;
            // What clips stays at the picture's white, wherever the curve ends; beyond its end, at the last code.
            EXPECT_NEAR(take.brightest_code, std::min(c.white / top, 1.0f) * 2047, 1) << top;
        }
    }
}

}  // namespace
