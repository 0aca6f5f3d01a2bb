#include <cmath>
#include <string>

#include "image_quality/noise_curves/raw_noise_curve.h"
#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "runtime/spacing.h"

namespace {

/// Publishes the sensor's noise at levels spread logarithmically from black to white. Unlike those of
/// `SNRCurveCreator`, the levels include the black level.
class SNRRaw final : public Vestra::Block {
public:
    SNRRaw(std::string name, Vestra::BlockConfiguration const& config) : Block(std::move(name), config) {
        reconfigure(config, {});
    }

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        nbr_snr_points_ = config.getInt("nbr_snr_points");
    }

    bool process() override {
        sensor_raw_properties const* sensor = fresh(raw_properties_in_);
        if (!sensor || !std::isfinite(sensor->black_level) || sensor->white_level <= 0) return true;
        if (nbr_snr_points_ < 0 || nbr_snr_points_ > kMaxSnrPoints) return true;

        snr_raw& curve = snr_raw_out_->value();
        float const first_level = sensor->black_level > 0 ? sensor->black_level : 1;  // 0 has no logarithm
        std::vector<float> const& levels =
            levels_.logspace(std::log10(first_level), static_cast<float>(std::log10(sensor->white_level)),
                             static_cast<unsigned>(nbr_snr_points_), 10);
        curve.signal.assign(levels.begin(), levels.end());
        fill_raw_noise(curve, {.conversion_factor = sensor->conversion_factor,
                               .read_noise = sensor->read_noise,
                               .prnu = sensor->prnu,
                               .dsnu = sensor->dsnu,
                               .black_level = sensor->black_level});
        curve.white_level = sensor->white_level;
        curve.black_level = saturate_cast<std::int32_t>(sensor->black_level);
        snr_raw_out_->publish();
        return true;
    }

private:
    Vestra::InPort<sensor_raw_properties>* raw_properties_in_ =
        make_inport<sensor_raw_properties>(*this, "raw_properties_in", true);
    Vestra::OutPort<snr_raw>* snr_raw_out_ = make_outport<snr_raw>(*this, "snr_raw_out");

    int nbr_snr_points_ = 0;
    CachedSpacing levels_;  ///< the sensor's range seldom changes
};

}  // namespace

void register_snr_raw(Vestra::IRegistry* registry) { registry->register_block<SNRRaw>("SNRRaw"); }
