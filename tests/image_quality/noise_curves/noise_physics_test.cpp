// Checks the chains from the sensor's properties to the noise curves against simulated photons, with none of the
// library's own arithmetic: each published temporal noise must match the spread of noisy samples sent through the
// companding curve that the noise describes.

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>

#include "platform/configuration_json.h"
#include "tests/support/block_rig.h"

namespace {

// The read noise is enough to count in the dark. The short exposure runs at twice the gain, so with half the
// electrons per level.
constexpr sensor_raw_properties kLong{2.5f, 6, 4095, 0.002f, 0.5f, 64};
constexpr sensor_raw_properties kShort{1.25f, 6, 4095, 0.002f, 0.5f, 64};
constexpr awb_gains kGains{2, 1, 1.5f};
constexpr float kMedian = 0.1f;

/// Where the pixels behind a level come from: an exposure whose raw level, times `scale`, is the level on the curve
/// before white balance.
struct Source {
    sensor_raw_properties sensor;
    double scale;
};

/// The noise curves of one image and the companding curve that image goes through.
struct Published {
    std::string what;
    snr_rgb noise;
    weber_curve curve;
    Source dark;                           ///< behind the dark and the middle level
    std::optional<Source> bright;          ///< behind the bright level, unless a blend of both exposures lies there
    std::array<bool, 3> blended_at_top{};  ///< red, green, blue: a blend lies at the bright level all the same
};

double along(std::vector<float> const& from, std::vector<float> const& to, double value) {
    auto const i = std::upper_bound(from.begin() + 1, from.end() - 1, value) - from.begin();
    return to[i - 1] + (to[i] - to[i - 1]) * (value - from[i - 1]) / (from[i] - from[i - 1]);
}

/// The spread in codes of a pixel whose mean lands on `code`, with the white-balance `gain` before the curve.
double measured_spread(weber_curve const& curve, double code, Source const& source, double gain) {
    constexpr int kSamples = 10000;  // good to 0.7 %
    double const to_curve = gain * source.scale;
    std::mt19937 random(1);
    std::poisson_distribution<int> electrons(along(curve.y, curve.x, code) / to_curve *
                                             source.sensor.conversion_factor);
    std::normal_distribution<double> readout(0, source.sensor.read_noise);

    double sum = 0;
    double squares = 0;
    for (int i = 0; i < kSamples; ++i) {
        double charge = electrons(random);
        charge += readout(random);
        double const deviation = along(curve.x, curve.y, charge / source.sensor.conversion_factor * to_curve) - code;
        sum += deviation;
        squares += deviation * deviation;
    }
    return std::sqrt(squares / kSamples - std::pow(sum / kSamples, 2));
}

void expect_true_noise(Published const& image) {
    SCOPED_TRACE(image.what);
    std::pair<snr_curve const&, float> const colours[] = {
        {image.noise.r, kGains.r}, {image.noise.g, kGains.g}, {image.noise.b, kGains.b}};
    for (std::size_t c = 0; c < 3; ++c) {
        auto const& [colour, gain] = colours[c];
        ASSERT_EQ(colour.signal.size(), 32U);
        for (int point : {1, 12, 30}) {
            if (point == 30 && (!image.bright || image.blended_at_top[c])) continue;
            double const measured =
                measured_spread(image.curve, colour.signal[point], point == 30 ? *image.bright : image.dark, gain);
            EXPECT_NEAR(colour.temporal[point] / measured, 1, 0.05)
                << "code " << colour.signal[point] << ", gain " << gain;
        }
    }
}

noise_properties balanced(noise_properties const& model, BlockRig& balance) {
    balance.feed("noise_properties", model).feed("awb_gains", kGains).run();
    return balance.output<noise_properties>("noise_properties_out");
}

// The companding gain is held, so that one run gives the curve in force.
Vestra::Settings const kHeldGain{{"min_weber_gain", 2}, {"max_weber_gain", 2}, {"enable", true}};

/// Sensor -> `source` -> WhiteBalance -> Weber -> SNRCurveCreator, as one exposure or merged in the raw domain.
Published one_curve(std::string const& what, BlockRig& source, Source bright) {
    BlockRig balance("WhiteBalance", {{"enable", 1}});
    noise_properties const model = balanced(source.output<noise_properties>("noise_properties_out"), balance);

    BlockRig weber("Weber", kHeldGain);
    weber.feed("noise_properties_short_in", model).feed("median_in", kMedian).run();
    auto const& curve = weber.output<weber_curve>("weber_short_out");

    BlockRig creator("SNRCurveCreator", {{"nbr_snr_points", 32}});
    creator.feed("noise_properties_short_in", model).feed("weber_snr_short_in", curve);
    creator.feed("max_weber_short_in", weber.output<int>("max_weber_short_out"));
    creator.feed("weber_bp_in", weber.output<float>("weber_bp")).run();
    return {what, creator.output<snr_rgb>("snr_short_out"), curve, {kLong, 1}, bright};
}

std::vector<Published> one_exposure() {
    BlockRig black_level("BlackLevel");
    black_level.feed("raw_properties_in", kLong).run();
    return {one_curve("one exposure", black_level, {kLong, 1})};
}

std::function<std::vector<Published>()> merged(std::string const& variant, float factor) {
    return [=] {
        BlockRig merge(variant,
                       {{"merge_point", 0.5}, {"merge_width", 0.2}, {"wb_comp_enable", 0}, {"fuzz_blend_enable", 0}});
        merge.feed("raw_properties_short_in", kShort).feed("raw_properties_long_in", kLong);
        merge.feed("exposure_factor_in", factor).feed("discard_short_in", false).run();
        return std::vector{one_curve(variant + " merged", merge, {kShort, factor})};
    };
}

/// A noise model and a companding curve per exposure, each on its own exposure's scale.
std::function<std::vector<Published>()> per_exposure(float factor) {
    return [=] {
        BlockRig short_level("BlackLevel");
        BlockRig long_level("BlackLevel");
        BlockRig short_balance("WhiteBalance", {{"enable", 1}});
        BlockRig long_balance("WhiteBalance", {{"enable", 1}});
        noise_properties const short_model = balanced(
            short_level.feed("raw_properties_in", kShort).run().output<noise_properties>("noise_properties_out"),
            short_balance);
        noise_properties const long_model =
            balanced(long_level.feed("raw_properties_in", kLong).run().output<noise_properties>("noise_properties_out"),
                     long_balance);

        BlockRig weber("WeberTNFMerge", kHeldGain);
        weber.feed("noise_properties_short_in", short_model).feed("noise_properties_long_in", long_model);
        weber.feed("exposure_factor_in", factor).feed("median_in", kMedian).run();

        BlockRig creator("SNRCurveCreatorWDR", {{"nbr_snr_points", 32}});
        creator.feed("noise_properties_short_in", short_model).feed("noise_properties_long_in", long_model);
        creator.feed("weber_snr_short_in", weber.output<weber_curve>("weber_short_out"));
        creator.feed("weber_snr_long_in", weber.output<weber_curve>("weber_long_out"));
        creator.feed("max_weber_short_in", weber.output<int>("max_weber_short_out"));
        creator.feed("max_weber_long_in", weber.output<int>("max_weber_long_out"));
        creator.feed("weber_bp_in", weber.output<float>("weber_bp")).feed("exposure_factor_in", factor).run();
        return std::vector<Published>{
            {"per exposure, short",
             creator.output<snr_rgb>("snr_short_out"),
             weber.output<weber_curve>("weber_short_out"),
             {kShort, 1},
             Source{kShort, 1}},
            {"per exposure, long",
             creator.output<snr_rgb>("snr_long_out"),
             weber.output<weber_curve>("weber_long_out"),
             {kLong, 1},
             Source{kLong, 1}},
        };
    };
}

/// The last part of the datatype of a rig's port.
std::string type_of(std::vector<std::string> const& ports, std::string const& port) {
    for (std::string described : ports) {
        if (described.front() == '(') described = described.substr(1, described.size() - 2);
        if (described.starts_with(port + ':')) return described.substr(port.size() + 1);
    }
    ADD_FAILURE() << "no port " << port;
    return "";
}

void pass_on(BlockRig const& from, std::string const& output, BlockRig& to, std::string const& input) {
    std::string const type = type_of(from.outputs(), output);
    if (type == "noise_properties")
        to.feed(input, from.output<noise_properties>(output));
    else if (type == "weber_curve")
        to.feed(input, from.output<weber_curve>(output));
    else if (type == "int")
        to.feed(input, from.output<int>(output));
    else if (type == "float")
        to.feed(input, from.output<float>(output));
    else if (type == "bool")
        to.feed(input, from.output<bool>(output));
    else if (type == "sensor_exposure")
        to.feed(input, from.output<sensor_exposure>(output));
    else
        ADD_FAILURE() << "cannot pass on " << type << " from " << output;
}

/// How the sensor exposes: the long exposure is `factor` times the short one, which is merged in unless discarded.
struct Exposing {
    float factor;
    bool discard_short = false;
};

/// What the rest of the camera sends into its noise chain. The short exposure runs at twice the long one's gain.
void feed_from_outside(std::string const& source_type, std::string const& source, BlockRig& to,
                       std::string const& input, Exposing exposing) {
    constexpr sensor_exposure kLongExposure{0.01f, 1};
    if (source == "sensor.raw_properties")
        to.feed(input, kLong);
    else if (source == "sensor.short_raw_properties")
        to.feed(input, kShort);
    else if (source == "sensor.exposure")
        to.feed(input, kLongExposure);
    else if (source == "sensor.short_exposure")
        to.feed(input, sensor_exposure{kLongExposure.time / (2 * exposing.factor), 2});
    else if (source == "sensor.discard_short" || source_type == "PauseAE")
        to.feed(input, exposing.discard_short);  // in a steady state, what is asked for is in force
    else if (source_type == "ExposureFactor")
        to.feed(input, exposing.factor);
    else if (source_type == "AWB")
        to.feed(input, kGains);
    else if (source_type == "SNRAtMedian")
        to.feed(input, kMedian);
    else
        ADD_FAILURE() << "the noise chain takes " << source << " from outside";
}

/// The noise chain of a camera file, as it is wired there from the sensor on: every noise curve that leaves the
/// chain, with the curve that the camera sends to the hardware, which must end at the white of the picture. With a
/// small factor the merge's blend zone reaches the top of the curve in red, which `blended_at_top` says.
std::function<std::vector<Published>()> camera(std::string const& file, Exposing exposing,
                                               std::array<bool, 3> blended_at_top = {}) {
    return [=] {
        std::ifstream stream(T9_CAMERAS_DIR "/" + file);
        auto const camera = nlohmann::ordered_json::parse(stream);
        static std::set<std::string> const kChain{
            "BlackLevel",         "BayerMergeDual", "BayerMergeDOL",          "BayerMergeSimultaneous",
            "WhiteBalance",       "Weber",          "WeberTNFMerge",          "SNRCurveCreator",
            "SNRCurveCreatorWDR", "ExposureFactor", "DualSensorExposureMerge"};

        std::map<std::string, std::string> types;
        std::map<std::string, std::unique_ptr<BlockRig>> rigs;
        bool merges = false;
        for (auto const& block : camera.at("blocks")) {
            std::string const type = block.at("type");
            types[block.at("name")] = type;
            if (!kChain.contains(type)) continue;
            merges = merges || type.starts_with("BayerMerge");
            auto config = Vestra::configuration_from_json(block.value("config", nlohmann::ordered_json::object()));
            rigs[block.at("name")] = std::make_unique<BlockRig>(type, config);
        }

        auto const block_of = [](std::string const& path) { return path.substr(0, path.find('.')); };
        auto const port_of = [](std::string const& path) { return path.substr(path.find('.') + 1); };
        // The camera file lists each block after those it takes from.
        for (auto const& block : camera.at("blocks")) {
            auto const rig = rigs.find(block.at("name"));
            if (rig == rigs.end()) continue;
            for (auto const& connection : camera.at("connections")) {
                std::string const from = connection.at(0);
                std::string const to = connection.at(1);
                if (block_of(to) != rig->first) continue;
                if (auto const source = rigs.find(block_of(from)); source != rigs.end()) {
                    pass_on(*source->second, port_of(from), *rig->second, port_of(to));
                } else {
                    feed_from_outside(types[block_of(from)], from, *rig->second, port_of(to), exposing);
                }
            }
            rig->second->run();
        }

        weber_curve hardware_curve;
        for (auto const& connection : camera.at("connections")) {
            if (connection.at(1) == "hardware.curve") {
                std::string const from = connection.at(0);
                hardware_curve = rigs.at(block_of(from))->output<weber_curve>(port_of(from));
            }
        }
        // A merged picture clips at the short exposure's white, brought to the long one's scale.
        bool const merged = merges && !exposing.discard_short;
        float const range = static_cast<float>(kLong.white_level) - kLong.black_level;
        EXPECT_NEAR(hardware_curve.x.back(), merged ? range * exposing.factor : range, 1) << file;  // whole levels
        Source const bright = merged ? Source{kShort, exposing.factor} : Source{kLong, 1};
        std::vector<Published> images;
        std::set<std::string> seen;
        for (auto const& connection : camera.at("connections")) {
            std::string const from = connection.at(0);
            std::string const to = connection.at(1);
            auto const source = rigs.find(block_of(from));
            if (source == rigs.end() || rigs.contains(block_of(to))) continue;
            if (type_of(source->second->outputs(), port_of(from)) != "snr_rgb" || !seen.insert(from).second) continue;
            images.push_back({file + ": " + from + " -> " + to,
                              source->second->output<snr_rgb>(port_of(from)),
                              hardware_curve,
                              {kLong, 1},
                              bright,
                              blended_at_top});
        }
        EXPECT_FALSE(images.empty()) << file;
        return images;
    };
}

TEST(NoisePhysics, EveryChainPublishesTheNoiseThatItsCurveCarries) {
    std::pair<char const*, std::function<std::vector<Published>()>> const chains[] = {
        {"one exposure", one_exposure},
        {"merged, DOL", merged("BayerMergeDOL", 16)},
        {"merged, dual", merged("BayerMergeDual", 16)},
        {"merged, simultaneous", merged("BayerMergeSimultaneous", 16)},
        {"per exposure", per_exposure(16)},
        {"single.json", camera("single.json", {1})},
        {"wdr.json, factor 16", camera("wdr.json", {16})},
        {"wdr.json, factor 1.75", camera("wdr.json", {1.75f}, {true, false, false})},
        // In dim light the short exposure lasts as short as it can, and the picture is the long one's alone.
        {"wdr.json, short exposure discarded", camera("wdr.json", {240, true})},
    };
    for (auto const& [name, chain] : chains) {
        SCOPED_TRACE(name);
        for (Published const& image : chain()) expect_true_noise(image);
    }
}

}  // namespace
