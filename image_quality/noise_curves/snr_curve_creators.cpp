#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "image_quality/noise_curves/raw_noise_curve.h"
#include "runtime/noise/snr_curves.h"
#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "runtime/spacing.h"

namespace {

/// The levels above black that an exposure spans on its own scale.
float range_of(noise_data const& record) {
    return (static_cast<float>(record.max_value) - record.black_level) / record.merge_gain;
}

/// Whether the range is positive and can be a white level.
bool has_usable_range(noise_data const& record) {
    float const range = range_of(record);
    return range > 0 && range <= static_cast<float>(std::numeric_limits<std::int32_t>::max());
}

/// Builds noise curves on the linear scale, from records that have a usable range.
class RawCurveBuilder {
public:
    void build(snr_raw& curve, noise_data const& record) {
        float const range = range_of(record);
        if (level_cache_.empty() || range > level_cache_.back()) {
            std::vector<float> const& levels = spacing_.logspace(0, std::log10(range), kCachedLevels, 10);
            level_cache_.assign(levels.begin(), levels.end());
        }

        curve.signal.assign(1, 0.0f);
        for (float level : level_cache_) {
            if (level > range) break;
            curve.signal.push_back(level);
        }
        if (range > curve.signal.back()) curve.signal.push_back(range);

        fill_raw_noise(curve, record);
        curve.white_level = saturate_cast<std::int32_t>(range);
        curve.black_level = 0;
    }

    /// The long exposure's curve, continued by the short one's where that reaches further.
    void build_joined(snr_raw& curve, noise_data const& short_record, noise_data const& long_record,
                      float exposure_factor) {
        build(curve, long_record);
        build(short_curve_, short_record);

        float const long_end = curve.signal.back();
        for (std::size_t i = 0; i < short_curve_.signal.size(); ++i) {
            float const level = short_curve_.signal[i] * exposure_factor;
            if (level <= long_end) continue;
            curve.signal.push_back(level);
            curve.fpn.push_back(short_curve_.fpn[i] * exposure_factor);
            curve.temporal.push_back(short_curve_.temporal[i] * exposure_factor);
        }
        curve.white_level = round_cast<std::int32_t>(curve.signal.back());
    }

private:
    static constexpr unsigned kCachedLevels = 16;

    /// The levels again: the rounding of the last one can leave it below the range, which then rebuilds the cache.
    CachedSpacing spacing_;

    /// From 1 to the largest range ever seen. It never shrinks, so the levels hold still when the range wavers.
    std::vector<float> level_cache_;
    snr_raw short_curve_;  ///< scratch
};

/// The inputs that describe one exposure.
struct ExposureInputs {
    Vestra::InPort<noise_properties>* model;
    Vestra::InPort<weber_curve>* curve;
    Vestra::InPort<int>* top_code;

    /// Whether all three hold data that a noise curve can be made of.
    bool ready() const {
        if (!data_of(model) || !curve->data() || !top_code->data()) return false;
        weber_curve const& points = *curve->data();
        return has_required_records(*model->data()) && has_usable_range(records().front()) && !points.x.empty() &&
               points.x.size() == points.y.size();
    }

    std::span<noise_data const> records() const { return model->data()->noise_data.span(); }
};

/// Turns the noise model and the companding curve into noise curves: one per colour over the codes, and one over the
/// linear levels.
class SNRCurveCreator : public Vestra::Block {
public:
    SNRCurveCreator(std::string name, Vestra::BlockConfiguration const& config) : Block(std::move(name), config) {
        SNRCurveCreator::reconfigure(config, {});
    }

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        nbr_snr_points_ = config.getInt("nbr_snr_points");
    }

    bool process() override {
        if (!inputs_ready()) return true;
        auto const records = short_in_.records();
        bool const joined = records.size() == 2;
        if (joined && !has_usable_range(records[1])) return true;

        std::size_t const short_index = records.size() > 1 ? index_short_exposure(*short_in_.model->data()) : 0;
        colour_curves(snr_short_out_->value(), short_in_, short_index);
        snr_short_out_->publish();

        // Here the first record counts as the short one, whatever the model's index says.
        if (joined) {
            raw_curves_.build_joined(snr_raw_out_->value(), records[0], records[1], records[0].merge_gain);
        } else {
            raw_curves_.build(snr_raw_out_->value(), records[0]);
        }
        snr_raw_out_->publish();
        return true;
    }

protected:
    virtual bool inputs_ready() const {
        float const* break_point = weber_bp_in_->data();
        return break_point && std::isfinite(*break_point) && can_compute(short_in_);
    }

    bool can_compute(ExposureInputs const& exposure) const {
        if (!exposure.ready()) return false;
        // The grid must hold the break point, and both ends of a blend zone.
        int const min_points = exposure.model->data()->blend.is_single_exposure() ? 1 : 3;
        return nbr_snr_points_ >= min_points && nbr_snr_points_ <= kMaxSnrPoints;
    }

    /// The top code takes the place of the maximum of record `grid_record`, so that the grid runs over codes.
    void colour_curves(snr_rgb& out, ExposureInputs const& exposure, std::size_t grid_record) {
        noise_properties model;
        copy_noise_properties(model, *exposure.model->data(), records_);
        records_[grid_record].max_value = *exposure.top_code->data();

        // The break point is a linear level, and joins the grid of codes as it is.
        fixed_levels_.assign(1, *weber_bp_in_->data());
        weber_curve const& curve = *exposure.curve->data();
        colour_builder_.build(out, static_cast<unsigned>(nbr_snr_points_), model, curve.x, curve.y, fixed_levels_);
    }

    ExposureInputs short_in_{make_inport<noise_properties>(*this, "noise_properties_short_in", true),
                             make_inport<weber_curve>(*this, "weber_snr_short_in", true),
                             make_inport<int>(*this, "max_weber_short_in", true)};
    Vestra::InPort<float>* weber_bp_in_ = make_inport<float>(*this, "weber_bp_in", true);
    Vestra::OutPort<snr_rgb>* snr_short_out_ = make_outport<snr_rgb>(*this, "snr_short_out");
    Vestra::OutPort<snr_raw>* snr_raw_out_ = make_outport<snr_raw>(*this, "snr_raw_out");

    RawCurveBuilder raw_curves_;

private:
    int nbr_snr_points_ = 0;
    std::vector<noise_data> records_;  ///< scratch
    std::vector<float> fixed_levels_;  ///< scratch
    SnrRgbBuilder colour_builder_;
};

/// The same for a pipeline with a noise model and a companding curve per exposure.
class SNRCurveCreatorWDR final : public SNRCurveCreator {
public:
    using SNRCurveCreator::SNRCurveCreator;

    bool process() override {
        if (!inputs_ready()) return true;
        colour_curves(snr_short_out_->value(), short_in_, 0);
        snr_short_out_->publish();
        colour_curves(snr_long_out_->value(), long_in_, 0);
        snr_long_out_->publish();
        raw_curves_.build_joined(snr_raw_out_->value(), short_in_.records().front(), long_in_.records().front(),
                                 *exposure_factor_in_->data());
        snr_raw_out_->publish();
        return true;
    }

private:
    bool inputs_ready() const override {
        float const* exposure_factor = exposure_factor_in_->data();
        return SNRCurveCreator::inputs_ready() && can_compute(long_in_) && exposure_factor &&
               std::isfinite(*exposure_factor);
    }

    ExposureInputs long_in_{make_inport<noise_properties>(*this, "noise_properties_long_in", true),
                            make_inport<weber_curve>(*this, "weber_snr_long_in", true),
                            make_inport<int>(*this, "max_weber_long_in", true)};
    Vestra::InPort<float>* exposure_factor_in_ = make_inport<float>(*this, "exposure_factor_in", true);
    Vestra::OutPort<snr_rgb>* snr_long_out_ = make_outport<snr_rgb>(*this, "snr_long_out");
};

}  // namespace

void register_snr_curve_creators(Vestra::IRegistry* registry) {
    registry->register_block<SNRCurveCreator>("SNRCurveCreator");
    registry->register_block<SNRCurveCreatorWDR>("SNRCurveCreatorWDR");
}
