#include <cmath>
#include <string>
#include <vector>

#include "runtime/config.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "runtime/short_table.h"
#include "types/exposure.h"
#include "types/noise.h"
#include "vestra/algo_helpers.h"
#include "vestra/debug_data.h"
#include "vestra/log.h"

namespace {

/// The signal-to-noise ratio in dB of a level (0 to 1 of the range above black), from read noise and shot noise
/// alone. A level of 0 gives minus infinity.
float snr_db(sensor_raw_properties const& raw, float level) {
    float const signal = (static_cast<float>(raw.white_level) - raw.black_level) * level;
    float electrons = (raw.black_level + signal) - raw.black_level;
    if (electrons < 0) electrons = 0;
    float const variance = raw.read_noise * raw.read_noise + raw.conversion_factor * electrons;
    auto const noise =
        static_cast<float>(std::sqrt(static_cast<double>(variance)) / static_cast<double>(raw.conversion_factor));
    return static_cast<float>(20 * std::log10(static_cast<double>(signal / noise)));
}

/// Turns the histogram median of one exposure, or of a short and a long one, into one median on the short exposure's
/// scale and the signal-to-noise ratio there. With two exposures the median follows the long exposure until it nears
/// saturation, and then hands over to the short one.
class SNRAtMedian final : public Vestra::Block {
public:
    SNRAtMedian(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), exposure_count_(checked_exposure_count(config.getInt("nbr_exposures"))) {
        for (int i = 0; i < exposure_count_; ++i) {
            std::string const index = std::to_string(i);
            exposures_.push_back({
                .median_in = make_inport<float>(*this, "hist_median" + index + "_in", true),
                .raw_in = make_inport<sensor_raw_properties>(*this, "noise_properties" + index + "_in", true),
                .exposure_in = make_inport<sensor_exposure>(*this, "sensor_exposure" + index + "_in", true),
                .debug_name = "exposure" + index,
                .debug_time = "exposure" + index + "_time",
                .debug_gain = "exposure" + index + "_gain",
            });
        }
    }

    bool process() override {
        if (exposure_count_ == 1) {
            Exposure const& only = exposures_[0];
            if (!only.median_in->data() || !only.raw_in->data()) return true;
            float const median = *only.median_in->data();
            publish(median, snr_db(*only.raw_in->data(), median));
        } else {
            process_two();
        }
        return true;
    }

private:
    struct Exposure {
        Vestra::InPort<float>* median_in;
        Vestra::InPort<sensor_raw_properties>* raw_in;
        Vestra::InPort<sensor_exposure>* exposure_in;
        std::string debug_name;
        std::string debug_time;
        std::string debug_gain;
    };

    void process_two() {
        Exposure const& shorter = exposures_[0];
        Exposure const& longer = exposures_[1];
        if (!shorter.median_in->data() || !longer.median_in->data() || !shorter.exposure_in->data() ||
            !longer.exposure_in->data() || !shorter.raw_in->data() || !longer.raw_in->data()) {
            return;
        }
        float const short_median = *shorter.median_in->data();
        float const long_median = *longer.median_in->data();

        float const short_exposure = shorter.exposure_in->data()->exposure();
        float long_exposure = longer.exposure_in->data()->exposure();
        if (static_cast<double>(long_exposure) <= 0.95 * static_cast<double>(short_exposure)) {
            Vestra::ilog(4) << "WARNING: EF was less than 1.0: long exp = " << static_cast<double>(long_exposure)
                            << ", short exp = " << static_cast<double>(short_exposure);
            long_exposure = short_exposure;
        } else if (long_exposure < short_exposure) {
            long_exposure = short_exposure;
        }

        // On the short exposure's scale the long exposure saturates at `ratio`. Its median counts up to 0.7 of its
        // range; by 0.9 the short exposure's has taken over.
        float const ratio = short_exposure / long_exposure;
        if (!std::isfinite(ratio)) return;  // no exposure (0 / 0), or one that is not a number: no scale to work on
        float const scaled_long = long_median * ratio;
        float const median = handover_.interp(scaled_long, {0.7f * ratio, 0.9f * ratio}, {scaled_long, short_median});

        float snr = 0;
        if (ratio < median) {
            float const long_at_white = snr_db(*longer.raw_in->data(), 1.0f);
            float const short_at_median = snr_db(*shorter.raw_in->data(), median);
            snr = long_at_white < short_at_median ? short_at_median : long_at_white;
        } else {
            snr = snr_db(*longer.raw_in->data(), long_median);
        }
        publish(median, snr);
    }

    void publish(float median, float snr) {
        median_out_->publish(median);
        snr_out_->publish(snr);
        debug_data().set("normalized_median", median);
        debug_data().set("snr_at_median", snr);
        publish_exposure_debug();
    }

    void publish_exposure_debug() const {
        for (Exposure const& exposure : exposures_) {
            sensor_exposure const* applied = exposure.exposure_in->data();
            if (!applied) continue;
            debug_data().set(exposure.debug_time, applied->time * 1e6f);
            debug_data().set(exposure.debug_gain, applied->gain);
            debug_data().set(exposure.debug_name, applied->exposure());
        }
    }

    Vestra::OutPort<float>* snr_out_ = make_outport<float>(*this, "snr_at_median_out");
    Vestra::OutPort<float>* median_out_ = make_outport<float>(*this, "median_out");
    int exposure_count_;
    std::vector<Exposure> exposures_;
    ShortTable handover_;  ///< from the long exposure's median to the short one's
};

}  // namespace

void register_snr_at_median(Vestra::IRegistry* registry) { registry->register_block<SNRAtMedian>("SNRAtMedian"); }
