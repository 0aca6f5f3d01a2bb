/*
 * Tests the 11-bit gain code and the tone curve tables built from a peak gain. The code has 7
 * mantissa bits below an exponent, and decodes as mantissa x 2^exponent / 128. The curves are
 * checked against a logarithm at chosen rows of three level grids.
 */
#include "image_quality/tone_mapping/gain_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

TEST(ToneGainTable, KnownGainCodes) {
    // 1.99 x 64 = 127.4 gives mantissa 127, but 1.995 x 64 = 127.7 rounds to 128 and carries into
    // the next exponent as 2 x 128 + 64 = 320. The largest code, 2047, stands for 127 x 2^15 / 128
    // = 32512.
    std::pair<float, int> const cases[] = {{0.5f, 64},    {0.999f, 127}, {1, 192},      {1.99f, 255},
                                           {1.995f, 320}, {2, 320},      {32512, 2047}, {INFINITY, 2047},
                                           {0, 0},        {-3, 0},       {NAN, 0}};
    for (auto [gain, code] : cases) EXPECT_EQ(encode_gain_code(gain), code) << gain;
}

TEST(ToneGainTable, CodesDecodeToWithinAMantissaStepOverTheWholeRange) {
    for (float gain = 0.001f; gain < 32512; gain *= 1.001f) {
        int const code = encode_gain_code(gain);
        ASSERT_LT(code, 2048) << gain;
        double const step = std::ldexp(1.0 / 128, code >> 7);
        ASSERT_NEAR((code & 127) * step, gain, step) << gain;
        if (gain >= 1) {
            ASSERT_GE(code & 127, 64) << "precision is wasted at " << gain;
        }
    }
}

TEST(ToneGainTable, TheCurveIsALogarithmOnEachGrid) {
    // k / ln(1 + k) = 10^(200 / 99) for this k.
    double const k = 684.038;
    auto const peak = static_cast<float>(std::pow(10, 200.0 / 99));
    struct {
        int axis, row;
        double level;  // of 2^24
    } const points[] = {
        {0, 1, 2048},      {0, 16, 32768}, {0, 17, 36864},   {0, 40, 262144},  {0, 41, 327680},
        {0, 63, 14680064}, {1, 1, 256},    {1, 16, 4096},    {1, 17, 5120},    {1, 60, 8388608},
        {2, 1, 64},        {2, 9, 640},    {2, 60, 4194304}, {2, 61, 6291456}, {2, 63, 12582912},
    };
    for (auto [axis, row, level] : points) {
        double const x = level / 16777216;
        // As x nears 0 this gain approaches k / ln(1 + k), which is why k must match the peak.
        double const gain = std::log1p(k * x) / std::log1p(k) / x;
        EXPECT_NEAR(build_gain_curve(peak, 0, axis)[row], gain, gain * 1e-5) << axis << ' ' << row;
    }
}

TEST(ToneGainTable, AMarginKeepsThePeakAndReachesUnitySooner) {
    for (float peak : {1.0f, 1.3f, 8.0f, 100.0f}) {
        ToneCurve const gains = build_gain_curve(peak, 0.5f, 2);
        EXPECT_NEAR(gains[0], peak, peak * 0.005);
        // Level 0 would divide by zero, so row 0 repeats row 1.
        EXPECT_EQ(gains[0], gains[1]);
        EXPECT_EQ(gains[63], 1) << peak;  // at three quarters of the range, and 0.75 x 1.5 is beyond white
    }
}

}  // namespace
