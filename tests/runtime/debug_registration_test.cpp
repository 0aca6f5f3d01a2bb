// The blocks that announce themselves for debugging do so before they read a key, so that a configuration they
// refuse can be seen with the block it was meant for.

#include <set>
#include <string>
#include <vector>

#include "platform/framework_access.h"
#include "tests/support/block_rig.h"
#include "vestra/debug_data.h"

namespace {

struct Announcing {
    char const* type;
    std::set<std::string> read_before = {};  ///< keys that the block needs before it can announce itself
    Vestra::Settings defaults = {};          ///< announced too, and filled in where the configuration lacks a key
};

Vestra::Settings const kPIrisDefaults{
    {"hysteresis", 1.0}, {"half_time", 3.0},  {"rate_limit", 30.0}, {"r_start_open", 1.585},
    {"k_gain", 1.0},     {"k_time", 90000.0}, {"close_slope", 2.1}, {"open_slope", 1.0},
};

// clang-format off
std::vector<Announcing> const kAnnouncing{
    {"SingleExposureActuator"}, {"DualExposureActuator"}, {"DOLExposureActuator"}, {"SimultaneousExposureActuator"},
    {"AESimpleAnalyzer"}, {"AEExpCurveMotionComp"}, {"AESmoother"}, {"DigitalGain", {"nbr_exposures"}},
    {"PIrisControl", {}, kPIrisDefaults}, {"DCIrisControl", {}, {{"P", 1.0}}},
    {"AWB"}, {"CAScaler"}, {"ColorCorrection"}, {"StitchWBAnalyzer"},
    {"BlackLevel"}, {"BayerMergeDual"}, {"BayerMergeDOL"}, {"BayerMergeSimultaneous"}, {"Weber"}, {"WeberTNFMerge"},
    {"Demos"}, {"NoiseFilter", {"nbr_exposures", "nbr_fir_high_res", "nbr_fir_low_res"}},
    {"VisualToneMapping"}, {"ThermalToneMapping"}, {"Sharpening"}, {"Gamma"}, {"ThermalGamma"}};
// clang-format on

/// The shipped configuration with one key left out, and with that key holding a text, for every key.
std::vector<Vestra::Settings> broken_one_key_at_a_time(Vestra::Settings const& shipped,
                                                       std::set<std::string> const& spared) {
    std::vector<Vestra::Settings> broken;
    for (auto const& [key, value] : shipped.entries()) {
        if (spared.contains(key)) continue;
        Vestra::Settings without = shipped;
        without.erase(key);
        broken.push_back(without);
        Vestra::Settings with_text = shipped;
        with_text.set(key, "not a setting");
        broken.push_back(with_text);
    }
    return broken;
}

/// Whether the block of `name` was announced with `config` over its defaults, and with those defaults.
testing::AssertionResult announced_with(std::string const& name, Announcing const& block,
                                        Vestra::Settings const& config) {
    auto const* announced = Vestra::FrameworkAccess::find_block(debug_data(), name);
    if (!announced) return testing::AssertionFailure() << name << " is not announced";
    Vestra::Settings expected = block.defaults;
    expected += config;
    if (Vestra::Settings(announced->config) != expected) {
        return testing::AssertionFailure() << name << " is announced with another configuration";
    }
    if (Vestra::Settings(announced->defaults) != block.defaults) {
        return testing::AssertionFailure() << name << " is announced with other defaults";
    }
    return testing::AssertionSuccess();
}

TEST(DebugRegistration, EveryAnnouncingBlockIsAnnouncedWithTheConfigurationItIsBuiltWithEvenOneItRefuses) {
    for (Announcing const& block : kAnnouncing) {
        Vestra::Settings const shipped = default_tuning(block.type);
        int tried = 0;
        int refused = 0;
        for (Vestra::Settings const& config : broken_one_key_at_a_time(shipped, block.read_before)) {
            std::string const name = std::string("broken_") + block.type + '_' + std::to_string(tried++);
            try {
                BlockRig::with_configuration(block.type, config, name);
            } catch (std::exception const&) {
                ++refused;
            }
            EXPECT_TRUE(announced_with(name, block, config));
        }
        EXPECT_GT(refused, 0) << block.type << " refuses nothing here, so this shows nothing of it";

        // Only the first configuration is announced, whether a later one is taken or refused.
        std::string const name = std::string("reconfigured_") + block.type;
        BlockRig rig = BlockRig::with_configuration(block.type, shipped, name);
        Vestra::Settings taken = shipped;
        taken.set("read_by_no_block", 1);
        rig.replace_configuration(taken);
        for (Vestra::Settings const& config : broken_one_key_at_a_time(shipped, block.read_before)) {
            try {
                rig.replace_configuration(config);
            } catch (std::exception const&) {
            }
        }
        EXPECT_TRUE(announced_with(name, block, shipped));
    }
}

}  // namespace
