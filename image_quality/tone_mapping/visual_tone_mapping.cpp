#include <algorithm>
#include <array>

#include "image_quality/tone_mapping/tone_mapping.h"
#include "image_quality/tone_mapping/tone_registers.h"
#include "runtime/registrars.h"
#include "vestra/debug_data.h"

namespace {

/// Tone mapping for visible light: a logarithmic gain curve lifts the shadows, and the local filter keeps their detail.
class VisualToneMapping final : public ToneMapping {
public:
    VisualToneMapping(std::string name, Vestra::BlockConfiguration const& config)
        : ToneMapping(std::move(name), config), visual_(config) {}

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const& previous) override {
        VisualTuning const next(config);
        ToneMapping::reconfigure(config, previous);
        visual_ = next;
    }

private:
    struct VisualTuning {
        explicit VisualTuning(Vestra::BlockConfiguration const& config)
            : saturation_margin(AlgoHelpers::clipf(config.getFloat("tmo_saturation_margin"), 0, 1)) {
            float const low = config.getFloat("stretch_lo");
            float const high = AlgoHelpers::clipf(config.getFloat("stretch_hi"), 0, 1);
            percentiles = {AlgoHelpers::clipf(low, 0, std::min(high, 0.1f)), high, 0.5f};
        }

        float saturation_margin;
        std::array<float, 3> percentiles{};
    };

    /// Where the companding curve turns from a line into a logarithm, as a share of its range.
    static float linear_end(weber_curve const& weber) { return weber.x[1] / weber.x.back(); }

    bool can_run(weber_curve const& weber) override {
        return has_entries("tmo_flt_sigma_scales", tuning().filter.sigma_scales, kToneFilterScales) &&
               linear_end(weber) > 0;
    }

    std::span<float const> stretch_percentiles() const override { return visual_.percentiles; }

    void program_tone_registers(RegisterList& registers, weber_curve const& weber) const override {
        add_tone_registers(registers, tuning(), local_contrast_gain(/*max_boost=*/8), stretch_offset());
        add_tone_filter_registers(registers, tuning().filter, linear_end(weber), local_contrast_factor(0.01f, 1));
        debug_data().set("ltmo_stretch_offset", stretch_offset_code(stretch_offset()));
    }

    ToneCurve table_gains(float peak) const override {
        return build_gain_curve(peak, visual_.saturation_margin, tuning().lut_axis);
    }

    VisualTuning visual_;
};

}  // namespace

void register_visual_tone_mapping(Vestra::IRegistry* registry) {
    registry->register_block<VisualToneMapping>("VisualToneMapping");
}
