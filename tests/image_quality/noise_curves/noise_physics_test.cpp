// Checks the chain from the sensor's properties to the noise curves against simulated photons, with none of the
// library's own arithmetic.

#include <algorithm>
#include <cmath>
#include <random>

#include "tests/support/block_rig.h"

namespace {

constexpr sensor_raw_properties kSensor{2.5f, 6, 4095, 0.002f, 0.5f, 64};  // read noise enough to count in the dark
constexpr awb_gains kGains{2, 1, 1.5f};

double along(std::vector<float> const& from, std::vector<float> const& to, double value) {
    auto const i = std::upper_bound(from.begin() + 1, from.end() - 1, value) - from.begin();
    return to[i - 1] + (to[i] - to[i - 1]) * (value - from[i - 1]) / (from[i] - from[i - 1]);
}

/// The spread in codes of a pixel whose mean lands on `code`, with `gain` between the sensor and the curve.
double measured_spread(weber_curve const& curve, double code, double gain) {
    constexpr int kSamples = 10000;  // good to 0.7 %
    std::mt19937 random(1);
    std::poisson_distribution<int> electrons(along(curve.y, curve.x, code) / gain * kSensor.conversion_factor);
    std::normal_distribution<double> readout(0, kSensor.read_noise);

    double sum = 0;
    double squares = 0;
    for (int i = 0; i < kSamples; ++i) {
        double charge = electrons(random);
        charge += readout(random);
        double const deviation = along(curve.x, curve.y, charge / kSensor.conversion_factor * gain) - code;
        sum += deviation;
        squares += deviation * deviation;
    }
    return std::sqrt(squares / kSamples - std::pow(sum / kSamples, 2));
}

/// Runs the blocks that follow `source`. In each colour, the dark and the middle level come from the long exposure and
/// the bright one from one that is `exposure_factor` times shorter.
void expect_true_noise(BlockRig const& source, double exposure_factor) {
    BlockRig balance("WhiteBalance", {{"enable", 1}});
    balance.feed("noise_properties", source.output<noise_properties>("noise_properties_out"));
    auto const& model = balance.feed("awb_gains", kGains).run().output<noise_properties>("noise_properties_out");

    BlockRig weber("Weber", {{"min_weber_gain", 2}, {"max_weber_gain", 2}, {"enable", true}});
    weber.feed("noise_properties_short_in", model).feed("median_in", 0.1f).run();
    auto const& curve = weber.output<weber_curve>("weber_short_out");

    BlockRig creator("SNRCurveCreator", {{"nbr_snr_points", 32}});
    creator.feed("noise_properties_short_in", model).feed("weber_snr_short_in", curve);
    creator.feed("max_weber_short_in", weber.output<int>("max_weber_short_out"));
    auto const& snr =
        creator.feed("weber_bp_in", weber.output<float>("weber_bp")).run().output<snr_rgb>("snr_short_out");

    for (auto const& [colour, gain] : {std::pair{snr.r, kGains.r}, {snr.g, kGains.g}, {snr.b, kGains.b}}) {
        ASSERT_EQ(colour.signal.size(), 32U);
        for (int point : {1, 12, 30}) {
            double const measured =
                measured_spread(curve, colour.signal[point], gain * (point == 30 ? exposure_factor : 1));
            EXPECT_NEAR(colour.temporal[point] / measured, 1, 0.05)
                << "code " << colour.signal[point] << ", gain " << gain;
        }
    }
}

TEST(NoisePhysics, OneExposure) {
    expect_true_noise(BlockRig("BlackLevel").feed("raw_properties_in", kSensor).run(), 1);
}

TEST(NoisePhysics, TwoMergedExposures) {
    BlockRig merge("BayerMergeDOL",
                   {{"merge_point", 0.5}, {"merge_width", 0.2}, {"wb_comp_enable", 0}, {"fuzz_blend_enable", 0}});
    merge.feed("raw_properties_short_in", kSensor).feed("raw_properties_long_in", kSensor);
    expect_true_noise(merge.feed("exposure_factor_in", 16.f).run(), 16);
}

}  // namespace
