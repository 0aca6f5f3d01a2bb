#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "image_quality/calibration/dpc_file.h"
#include "image_quality/calibration/sensor_correction_registers.h"
#include "runtime/logging.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "runtime/table_queue.h"
#include "types/exposure.h"

namespace {

/// Where a defect-pixel file lies, and how its pixels map to the pipeline's.
struct DpcSource {
    std::string path;
    DpcRectangle calibration_area;
    bool hflip;
    bool vflip;
};

/// A living block passes its `file_count`, which its ports have fixed.
std::vector<DpcSource> read_sources(Vestra::BlockConfiguration const& config, std::optional<std::size_t> file_count) {
    auto const area = config.getIntVector("calibration_area");  // left, top, width, height
    auto const hflip = config.getBoolVector("calibration_adjustment.hflip");
    auto const vflip = config.getBoolVector("calibration_adjustment.vflip");
    auto const offset_left = config.getIntVector("calibration_adjustment.offset_left");
    auto const offset_top = config.getIntVector("calibration_adjustment.offset_top");
    auto const padding_right = config.getIntVector("calibration_adjustment.padding_right");
    auto const paths = config.getStringVector("dpc_data_files");

    // The lists are checked before the number of files, as the areas are formed before it is compared.
    if (area.size() < 4) throw std::invalid_argument("SensorCorrection: calibration_area needs four values.");
    if (std::min({hflip.size(), vflip.size(), offset_left.size(), offset_top.size(), padding_right.size()}) <
        paths.size()) {
        throw std::invalid_argument("SensorCorrection: Each calibration_adjustment list needs a value per DPC file.");
    }
    if (file_count && paths.size() != *file_count) {
        throw std::runtime_error("Changing number of DPC tables runtime is not supported");
    }

    std::vector<DpcSource> sources;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::int64_t const left = std::int64_t{area[0]} - offset_left[i];
        std::int64_t const top = std::int64_t{area[1]} - offset_top[i];
        // A negative far edge wraps, and the file is then reported as not covering the area.
        auto const right = static_cast<std::uint32_t>(left + area[2] - 1 - padding_right[i]);
        auto const bottom = static_cast<std::uint32_t>(top + area[3] - 1);
        DpcRectangle const rectangle{saturate_cast<std::int32_t>(left), right, saturate_cast<std::int32_t>(top),
                                     bottom};
        sources.push_back({paths[i], rectangle, hflip[i], vflip[i]});
    }
    return sources;
}

/// Corrects the sensor's defects: sends the table of each defect-pixel file that suits the gain, whenever that choice
/// changes, and tunes the automatic defect and crosstalk corrections to the noise.
class SensorCorrection final : public Vestra::Block {
public:
    SensorCorrection(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), tuning_(config, std::nullopt), channels_(tuning_.sources.size()) {
        for (std::size_t i = 0; i < channels_.size(); ++i) {
            channels_[i].table_in = make_inport<table>(*this, "table_in_" + std::to_string(i), true);
            channels_[i].table_out = make_outport<table>(*this, "table_out_" + std::to_string(i));
        }
        load_files();
    }

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        tuning_ = Tuning(config, channels_.size());
        load_files();
    }

    bool process() override {
        for (Channel& channel : channels_) channel.buffers.receive(channel.table_in, tuning_.cache_qtables);

        // Even the registers wait until every file has a buffer at hand.
        float const* snr_at_median = snr_at_median_->data();
        auto const lacks_buffer = [](Channel const& channel) { return channel.buffers.empty(); };
        if (!snr_at_median || std::ranges::any_of(channels_, lacks_buffer)) return true;

        if (sensor_exposure const* exposure = sensor_exposure_->data()) send_tables(exposure->gain);

        registers_.clear();
        add_sensor_correction_registers(registers_, tuning_.settings, snr_in_->data(), *snr_at_median, xtalk_model_);
        registers_.publish(*regs_out_);
        return true;
    }

private:
    struct Tuning {
        Tuning(Vestra::BlockConfiguration const& config, std::optional<std::size_t> file_count)
            : cache_qtables(config.getBool("cache_qtables")),
              settings(config),
              sources(read_sources(config, file_count)) {}

        bool cache_qtables;
        SensorCorrectionSettings settings;
        std::vector<DpcSource> sources;
    };

    /// The road of one file's tables to the hardware.
    struct Channel {
        DpcFile file;
        TableQueue buffers;
        Vestra::InPort<table>* table_in = nullptr;
        Vestra::OutPort<table>* table_out = nullptr;
    };

    void load_files() {
        std::string errors;
        for (std::size_t i = 0; i < channels_.size(); ++i) {
            DpcSource const& source = tuning_.sources[i];
            DpcFile& file = channels_[i].file;
            file.load_dpc_file(source.path, source.calibration_area, source.hflip, source.vflip);
            if (!errors.empty() && !file.error_text().empty()) errors += '\n';
            errors += file.error_text();
        }
        calibration_error_out_->publish(std::move(errors));
    }

    void send_tables(float gain) {
        static LogThrottle invalid_gain;
        if (!is_finite_positive(gain) && invalid_gain.due()) {
            Vestra::ilog(2) << "Invalid sensor gain: " << gain << std::endl;
        }

        for (Channel& channel : channels_) {
            DpcTable const* chosen = channel.file.table_for(gain);
            if (chosen && !channel.file.is_current(*chosen)) send_table(channel, *chosen);
        }
    }

    void send_table(Channel& channel, DpcTable const& defects) {
        std::optional<table> const buffer = channel.buffers.take(sizeof kDpcTerminator, get_name());
        if (!buffer) return;

        if (std::size_t const left_out = write_dpc_table(defects, buffer->bytes())) {
            Vestra::ilog(1) << "DPC table on " << channel.table_out->get_name() << " was cut to its buffer of "
                            << buffer->size << " bytes, defects left out: " << left_out << std::endl;
        }
        channel.file.set_current(defects);
        channel.table_out->publish(*buffer);
    }

    Vestra::OutPort<pxu_reglist>* regs_out_ = make_outport<pxu_reglist>(*this, "regs_out");
    Vestra::InPort<snr_rgb>* snr_in_ = make_inport<snr_rgb>(*this, "snr_in", true);
    Vestra::InPort<float>* snr_at_median_ = make_inport<float>(*this, "snr_at_median", true);
    Vestra::InPort<sensor_exposure>* sensor_exposure_ = make_inport<sensor_exposure>(*this, "sensor_exposure", true);
    Vestra::OutPort<std::string>* calibration_error_out_ = make_outport<std::string>(*this, "calibration_error_out");

    Tuning tuning_;
    std::vector<Channel> channels_;  ///< one per source
    RegisterList registers_{/*flag=*/0};
    XtalkModel xtalk_model_;
};

}  // namespace

void register_sensor_correction(Vestra::IRegistry* registry) {
    registry->register_block<SensorCorrection>("SensorCorrection");
}
