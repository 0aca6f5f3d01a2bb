/*
 * Specialises the shared tone mapping so that the gain table stays at 1 and contrast comes from
 * the registers, with can_run guarding the percentiles that feed the base class's black stretch.
 */
#include <vector>

#include "image_quality/tone_mapping/tone_mapping.h"
#include "image_quality/tone_mapping/tone_registers.h"
#include "runtime/registrars.h"

namespace {

/// Tone mapping for thermal pictures: black stretch and a wide range of local contrast, with no gain and no filter.
class ThermalToneMapping final : public ToneMapping {
public:
    ThermalToneMapping(std::string name, Vestra::BlockConfiguration const& config)
        : ToneMapping(std::move(name), config), percentiles_(config.getFloatVector(kPercentilesKey)) {}

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const& previous) override {
        // The list is read first and assigned last, so if either step before the assignment
        // throws, the former percentiles stay in place.
        std::vector<float> next = config.getFloatVector(kPercentilesKey);
        ToneMapping::reconfigure(config, previous);
        percentiles_ = std::move(next);
    }

private:
    static constexpr char kPercentilesKey[] = "trf_cdf_points";

    // stretch_levels takes the first three entries, which a shorter span does not have.
    bool can_run(weber_curve const&) override { return has_entries(kPercentilesKey, percentiles_, 3); }

    std::span<float const> stretch_percentiles() const override { return percentiles_; }

    void program_tone_registers(RegisterList& registers, weber_curve const&) const override {
        add_tone_registers(registers, tuning(), local_contrast_gain(/*max_boost=*/26), stretch_offset());
        add_tone_filter_off_registers(registers);
    }

    // In the table a gain of 1 becomes code 192: exponent 1 and mantissa 64, as 64 x 2 / 128 = 1.
    ToneCurve table_gains(float) const override {
        ToneCurve unity{};
        unity.fill(1);
        return unity;
    }

    std::vector<float> percentiles_;
};

}  // namespace

void register_thermal_tone_mapping(Vestra::IRegistry* registry) {
    registry->register_block<ThermalToneMapping>("ThermalToneMapping");
}
