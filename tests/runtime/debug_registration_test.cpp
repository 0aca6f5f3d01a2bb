// The blocks that announce themselves for debugging do so before they read a key, so that a configuration they
// refuse can be seen with the block it was meant for.

#include <algorithm>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/framework_access.h"
#include "tests/support/block_rig.h"
#include "vestra/debug_data.h"

namespace {

struct Announcing {
    char const* type;
    std::set<std::string> read_before = {};  ///< keys that the block needs before it can announce itself
};

// clang-format off
std::vector<Announcing> const kAnnouncing{
    {"SingleExposureActuator"}, {"DualExposureActuator"}, {"DOLExposureActuator"}, {"SimultaneousExposureActuator"},
    {"AESimpleAnalyzer"}, {"AEExpCurveMotionComp"}, {"AESmoother"}, {"DigitalGain", {"nbr_exposures"}},
    {"PIrisControl"}, {"DCIrisControl"},
    {"AWB"}, {"CAScaler"}, {"ColorCorrection"}, {"StitchWBAnalyzer"},
    {"BlackLevel"}, {"BayerMergeDual"}, {"BayerMergeDOL"}, {"BayerMergeSimultaneous"}, {"Weber"}, {"WeberTNFMerge"},
    {"Demos"}, {"NoiseFilter", {"nbr_exposures", "nbr_fir_high_res", "nbr_fir_low_res"}},
    {"VisualToneMapping"}, {"ThermalToneMapping"}, {"Sharpening"}, {"Gamma"}, {"ThermalGamma"}};
// clang-format on

/// What the debug data holds of an announced block.
using Registration = std::remove_pointer_t<decltype(Vestra::FrameworkAccess::find_block(debug_data(), ""))>;

Registration* registration(std::string const& name) { return Vestra::FrameworkAccess::find_block(debug_data(), name); }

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

/// Whether `announced` holds every setting of `config`. A block with defaults announces them too, and fills in from
/// them what the configuration lacks.
bool announces(Registration& announced, Vestra::Settings const& config) {
    Vestra::Settings const held(announced.config);
    Vestra::Settings const defaults(announced.defaults);
    bool const holds_config = std::ranges::all_of(config.entries(), [&](auto const& entry) {
        return std::ranges::find(held.entries(), entry) != held.entries().end();
    });
    bool const holds_defaults =
        std::ranges::all_of(defaults.entries(), [&](auto const& entry) { return held.contains(entry.key); });
    bool const adds_only_defaults = std::ranges::all_of(
        held.entries(), [&](auto const& entry) { return config.contains(entry.key) || defaults.contains(entry.key); });
    return holds_config && holds_defaults && adds_only_defaults;
}

TEST(DebugRegistration, EveryAnnouncingBlockIsAnnouncedWithAConfigurationItRefuses) {
    for (Announcing const& block : kAnnouncing) {
        Vestra::Settings const shipped = default_tuning(block.type);
        int tried = 0;
        int refused = 0;
        for (Vestra::Settings const& config : broken_one_key_at_a_time(shipped, block.read_before)) {
            std::string const name = std::string("broken_") + block.type + '_' + std::to_string(tried++);
            try {
                BlockRig::with_configuration(block.type, config, name);
                continue;
            } catch (std::exception const&) {
                ++refused;
            }
            Registration* announced = registration(name);
            EXPECT_TRUE(announced && announces(*announced, config))
                << block.type << " refused and not announced: " << name;
        }
        EXPECT_GT(refused, 0) << block.type << " refuses nothing here, so this shows nothing of it";

        // Only the first configuration is announced, whether a later one is taken or refused.
        std::string const name = std::string("reconfigured_") + block.type;
        BlockRig rig = BlockRig::with_configuration(block.type, shipped, name);
        rig.replace_configuration(shipped);
        for (Vestra::Settings const& config : broken_one_key_at_a_time(shipped, block.read_before)) {
            try {
                rig.replace_configuration(config);
            } catch (std::exception const&) {
            }
        }
        Registration* announced = registration(name);
        EXPECT_TRUE(announced && announces(*announced, shipped)) << name;
    }
}

}  // namespace
