#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/exposure.h"
#include "types/noise.h"
#include "vestra/debug_data.h"

namespace {

struct Gained {
    sensor_exposure exposure;
    sensor_raw_properties raw;
};

/// Makes up the part of the requested exposure that the sensor did not deliver, by lowering the white level: the
/// pipeline stretches black to white over its full scale, so a smaller range is a larger gain. The total gain stays
/// at or below `limit`, and the exposure is never lowered. An exposure or a range that leaves no factor to compute
/// passes unchanged.
Gained make_up_exposure(sensor_exposure requested, sensor_exposure applied, sensor_raw_properties raw, float limit) {
    float const range = static_cast<float>(raw.white_level) - raw.black_level;
    if (!is_finite_positive(applied.exposure()) || !(range > 0)) return {applied, raw};

    float const cap = limit / applied.gain;
    float const wanted = requested.exposure() / applied.exposure();
    float const factor = cap >= 1 ? std::min(wanted >= 1 ? wanted : 1.0f, cap) : 1.0f;  // NaN gives 1
    float const new_range = std::round(range / factor);
    if (!(new_range > 0)) return {applied, raw};

    float const realised = range / new_range;  // differs from `factor` by the rounding to whole levels
    raw.white_level = round_cast<std::int32_t>(raw.black_level + new_range);
    return {{applied.time, realised * applied.gain}, raw};
}

/// Realises, per exposure, the missing factor between the requested and the applied exposure as a digital gain.
class DigitalGain final : public Vestra::Block {
public:
    DigitalGain(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), count_(config.getInt("nbr_exposures")) {
        requested_in_ = make_inport<sensor_exposure_array>(*this, "sensor_exposure_in", true);
        if (count_ != 1 && count_ != 2) throw std::runtime_error("Only supporting 1 or 2 exposures.");
        for (int i = 0; i < count_; ++i) {
            std::string const index = std::to_string(i);
            exposures_.push_back({
                make_inport<sensor_exposure>(*this, "sensor_exposure" + index + "_in", true),
                make_outport<sensor_exposure>(*this, "sensor_exposure" + index + "_out"),
                make_inport<sensor_raw_properties>(*this, "sensor_raw_properties" + index + "_in", true),
                make_outport<sensor_raw_properties>(*this, "sensor_raw_properties" + index + "_out"),
            });
        }
        debug_data().register_block(*this, config, {});
        reconfigure(config, {});
    }

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        if (count_ == 1) {
            limits_ = {config.getFloat("extra_gain_limit_single")};
        } else if (config.getBool("swap_exposures")) {
            float const short_limit = config.getFloat("extra_gain_limit_short");
            limits_ = {short_limit, config.getFloat("extra_gain_limit_long")};
        } else {
            float const long_limit = config.getFloat("extra_gain_limit_long");
            limits_ = {long_limit, config.getFloat("extra_gain_limit_short")};
        }
    }

    bool process() override {
        // The first exposure's values start the work; the other's are taken as they stand.
        sensor_exposure_array const* requested = fresh(requested_in_);
        if (!requested || !fresh(exposures_[0].applied_in) || !fresh(exposures_[0].raw_in)) return true;

        std::span<sensor_exposure const> const wanted = requested->span();
        for (std::size_t i = 0; i < exposures_.size() && i < wanted.size(); ++i) {
            Ports const& ports = exposures_[i];
            sensor_exposure const* applied = ports.applied_in->data();
            sensor_raw_properties const* raw = ports.raw_in->data();
            if (!applied || !raw) continue;

            Gained const gained = make_up_exposure(wanted[i], *applied, *raw, limits_[i]);
            ports.applied_out->publish(gained.exposure);
            ports.raw_out->publish(gained.raw);
        }
        return true;
    }

private:
    struct Ports {
        Vestra::InPort<sensor_exposure>* applied_in;
        Vestra::OutPort<sensor_exposure>* applied_out;
        Vestra::InPort<sensor_raw_properties>* raw_in;
        Vestra::OutPort<sensor_raw_properties>* raw_out;
    };

    std::vector<float> limits_;  // total gain, one per exposure in the order of the requested array
    int count_;
    Vestra::InPort<sensor_exposure_array>* requested_in_ = nullptr;
    std::vector<Ports> exposures_;
};

}  // namespace

void register_digital_gain(Vestra::IRegistry* registry) { registry->register_block<DigitalGain>("DigitalGain"); }
