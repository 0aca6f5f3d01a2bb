#include <cstdint>
#include <optional>
#include <string>

#include "image_quality/calibration/ffc_file.h"
#include "runtime/ports.h"
#include "runtime/register_list.h"
#include "runtime/registrars.h"
#include "types/exposure.h"
#include "vestra/log.h"

namespace {

constexpr Field kExposure0Gain{0x82100, 0, 17};
constexpr Field kExposure1Gain{0x82104, 0, 17};

constexpr FieldValue kSetupProgram[] = {
    {{0x820c0, 4, 4}, 1},       {{0x820c0, 0, 0}, 1},  {{0x820c0, 30, 30}, 0},    {{0x820c0, 29, 29}, 0},
    {{0x820c0, 24, 26}, 0},     {{0x820c0, 3, 3}, 0},  {{0x820c0, 2, 2}, 1},      {{0x820c0, 1, 1}, 0},
    {{0x820e8, 16, 31}, 0xfff}, {{0x820e8, 0, 15}, 0}, {{0x82108, 0, 17}, 0x400}, {{0x8210c, 0, 17}, 0x400},
};

/// The exposure's gain relative to the calibration's, with ten fractional bits before the shift. It is not limited to
/// its field.
std::int32_t gain_code(sensor_exposure const* exposure, FfcCalibration const& calibration) {
    if (!exposure) return 1;  // the code 1, not a gain of 1
    if (calibration.gain_shift >= 32) return 0;

    float const scaled = exposure->gain / calibration.reference_gain * 1024;
    return saturate_cast<std::int32_t>(static_cast<double>(scaled) + 0.5) >> calibration.gain_shift;
}

/// Loads the unit's flat-field table into the first buffer that arrives, and from then on scales the correction with
/// the gain of each exposure. A unit without the file runs uncorrected.
class FlatFieldCorrection final : public Vestra::Block {
public:
    FlatFieldCorrection(std::string name, Vestra::BlockConfiguration const& config) : Block(std::move(name), config) {
        reconfigure(config, {});
    }

    /// A new path has no effect once the file is loaded, or found missing.
    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        path_ = config.getString("ffc_data_file");
    }

    bool process() override {
        bool const starting = !calibration_;
        table const* buffer = data_of(table_in_);
        if (starting && enabled_ && buffer && buffer->data) load_ffc_file(*buffer);
        if (!calibration_) return true;

        registers_.clear();
        registers_.add(kExposure0Gain, gain_code(exposure_0_->data(), *calibration_));
        registers_.add(kExposure1Gain, gain_code(exposure_1_->data(), *calibration_));
        if (starting) registers_.add(kSetupProgram);
        registers_.publish(*regs_out_);
        return true;
    }

private:
    /// An unsupported file throws, and is tried again by the next run.
    void load_ffc_file(table const& buffer) {
        try {
            calibration_ = read_ffc_file(path_, buffer.bytes());
            if (calibration_->table_cut) {
                report(1, "Flat-field table of " + path_ + " was cut to its buffer of " + std::to_string(buffer.size) +
                              " bytes.");
            }
            table_out_->publish(buffer);
        } catch (FfcFileError const& error) {
            report(error.log_level(), error.what());
            enabled_ = false;
        }
    }

    void report(int log_level, std::string const& message) {
        Vestra::ilog(log_level) << message;
        calibration_error_out_->publish(message);
    }

    Vestra::InPort<table>* table_in_ = make_inport<table>(*this, "table_in", true);
    Vestra::InPort<sensor_exposure>* exposure_0_ = make_inport<sensor_exposure>(*this, "exposure_0", true);
    Vestra::InPort<sensor_exposure>* exposure_1_ = make_inport<sensor_exposure>(*this, "exposure_1", true);
    Vestra::OutPort<table>* table_out_ = make_outport<table>(*this, "table_out");
    Vestra::OutPort<pxu_reglist>* regs_out_ = make_outport<pxu_reglist>(*this, "regs_out");
    Vestra::OutPort<std::string>* calibration_error_out_ = make_outport<std::string>(*this, "calibration_error_out");

    std::string path_;
    bool enabled_ = true;
    std::optional<FfcCalibration> calibration_;
    RegisterList registers_{/*flag=*/0};
};

}  // namespace

void register_flat_field_correction(Vestra::IRegistry* registry) {
    registry->register_block<FlatFieldCorrection>("FlatFieldCorrection");
}
