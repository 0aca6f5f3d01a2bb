/*
 * Checks which block types the library registers, in which order, and what remains when a
 * registration fails. lib_register_cpp() is handed a registry that notes names instead of keeping
 * factories, and the notes are compared with a fixed list. A new, renamed or moved type therefore
 * needs the same change in that list.
 */
#include <string>
#include <vector>

#include "tests/support/environment.h"
#include "vestra/registry.h"

namespace {

/// Every block type of the library, in the order in which the daemon must see them.
// clang-format off
std::vector<std::string> const kAllTypes{
    "HistogramMux", "SensorExposureMux", "RawPropertiesMux", "BlockStatisticsMux", "HistogramDeMux", "AFGridMux",
    "DeMuxBS", "RotationMux", "IntMux",
    "SensorExposureStore", "SensorExposureRetrieve", "SensorExposureStoreRetrieve",
    "SensorRawPropertiesStore", "SensorRawPropertiesRetrieve", "SensorRawPropertiesStoreRetrieve",
    "BoolStore", "BoolRetrieve", "BoolStoreRetrieve",
    "IntStore", "IntRetrieve", "IntStoreRetrieve",
    "FloatStore", "FloatRetrieve", "FloatStoreRetrieve",
    "SNR_RGBStore", "SNR_RGBRetrieve", "SNR_RGBStoreRetrieve",
    "SNR_RAWStore", "SNR_RAWRetrieve", "SNR_RAWStoreRetrieve",
    "WeberCurveStore", "WeberCurveRetrieve", "WeberCurveStoreRetrieve",
    "IntFifoIn", "IntFifoOut",
    "SingleExposureActuator", "DualExposureActuator", "DOLExposureActuator", "SimultaneousExposureActuator",
    "AEExpCurveMotionComp", "PauseAE", "AESimpleAnalyzer", "AESmoother", "AFRegisterConfig", "AWB",
    "BayerMergeDual", "BayerMergeDOL", "BayerMergeSimultaneous", "BlackLevel", "BLE", "BSMerger", "CAScaler",
    "ColorCorrection", "DCIrisControl", "Defog", "Demos", "DigitalGain", "DualSensorExposureMerge",
    "EISExposureCompensation", "AEWdrAnalyzer", "AEExpCurveBuilder", "LegacyAEExpCurveBuilder",
    "LeanAEExpCurveBuilder", "ExposureFactor", "FlatFieldCorrection", "Gamma", "HistCalculations", "Mask2QTable",
    "TrakelExposureCompensation", "TrakelPostProcess", "NoiseFilter", "PIrisControl", "RegMerge", "MaskRotation",
    "SensorCorrection", "Sharpening", "SNRAtMedian", "SNRRaw", "SNRCurveCreator", "SNRCurveCreatorWDR", "StitchWB",
    "StitchWBAnalyzer", "ThermalGamma", "ThermalToneMapping", "VisualToneMapping", "VPPCtrl", "WhiteBalance", "Weber",
    "WeberTNFMerge", "Pxu1FisheyeWmapRedraw", "ExposureWindowHandler", "WhiteBalanceWindowHandler"};
// clang-format on

/// Notes the names as they come, and lets `add_factory` fail on a chosen call.
class RecordingRegistry final : public Vestra::IRegistry {
public:
    // Calls count from 1, so the default of 0 matches no call and the registry never fails.
    explicit RecordingRegistry(std::size_t failing_call = 0) : failing_call_(failing_call) {}

    // The factory is dropped unused, so no block is built here.
    void add_factory(std::string name, Vestra::Factory) override {
        // Each successful call adds one name, so the size plus 1 is the number of the current
        // call. The throw comes before the name is noted: with 5, four names remain.
        if (names.size() + 1 == failing_call_) throw std::runtime_error("registry is full");
        names.push_back(std::move(name));
    }

    std::vector<std::string> names;

private:
    std::size_t failing_call_;
};

TEST(Registration, EntersEachTypeOnceInTheFixedOrder) {
    RecordingRegistry registry;
    EXPECT_EQ(lib_register_cpp(&registry), 0);
    // Guards the list itself, since a type lost from the library and the list alike would pass the
    // comparison below.
    ASSERT_EQ(kAllTypes.size(), 92U);

    EXPECT_EQ(registry.names, kAllTypes);
}

TEST(Registration, AFailingRegistryStopsItWithTheRegistrationsBeforeKept) {
    RecordingRegistry registry(5);
    // The exception reaches the caller as it is and is not turned into a return code.
    EXPECT_THROW(lib_register_cpp(&registry), std::runtime_error);
    EXPECT_EQ(registry.names, std::vector<std::string>(kAllTypes.begin(), kAllTypes.begin() + 4));
}

}  // namespace
