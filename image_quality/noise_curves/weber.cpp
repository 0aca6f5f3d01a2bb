#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "runtime/debug_announcement.h"
#include "runtime/noise/noise_model.h"
#include "runtime/ports.h"
#include "runtime/register_list.h"
#include "runtime/registrars.h"
#include "runtime/spacing.h"
#include "vestra/debug_data.h"

namespace {

using AlgoHelpers::clipf;

constexpr std::size_t kPoints = 65;
constexpr int kTopCode = 2047;

// For each top level, the k with which the curve reaches the top code before any scaling.
std::vector<float> const kTopLevels = {3596,   3646,   3696,    3746,    3796,    3846,    3896,    3946,
                                       3996,   4046,   4095,    8191,    16383,   32767,   65535,   131071,
                                       262143, 524287, 1048575, 2097151, 4194303, 8388607, 16777215};
std::vector<float> const kWeberFractions = {0.0012054f, 0.0012167f, 0.0012278f, 0.0012387f, 0.0012494f, 0.0012599f,
                                            0.0012702f, 0.0012803f, 0.0012902f, 0.0013f,    0.0013094f, 0.0018057f,
                                            0.0022534f, 0.0026771f, 0.0030863f, 0.0034856f, 0.0038776f, 0.0042641f,
                                            0.0046462f, 0.0050249f, 0.0054006f, 0.0057738f, 0.006145f};

// Point 0 of each table; the points lie four bytes apart.
constexpr Field kCurveEnable{0x92000, 0, 0};
constexpr Field kCurveLevel{0x92004, 0, 23};
constexpr Field kCurveCode{0x92204, 0, 10};
constexpr Field kInverseEnable{0x82118, 0, 0};
constexpr Field kInverseCode{0x82120, 0, 10};
constexpr Field kInverseLevel{0x82328, 0, 23};

struct Tuning {
    explicit Tuning(Vestra::BlockConfiguration const& config)
        : min_gain(at_least(1, config.getFloat("min_weber_gain"))),
          max_gain(at_least(min_gain, config.getFloat("max_weber_gain"))),
          hysteresis(clipf(config.getFloat("weber_gain_hyst"), 0, 1)),
          rate_limit(at_least(0, config.getFloat("weber_gain_rate_limit"))),
          median_target(clipf(config.getFloat("median_target"), 0, 1)),
          enable(config.getBool("enable")),
          enable_linearization(config.getBool("enable_linearization")) {}

    /// Always finite, which keeps the gain so.
    static float at_least(float floor, float value) { return clipf(value, floor, std::numeric_limits<float>::max()); }

    float min_gain;
    float max_gain;
    float hysteresis;  ///< fraction of the gain; holds back a rise only
    float rate_limit;  ///< fraction of the gain per run
    float median_target;
    bool enable;
    bool enable_linearization;
};

/// One step toward the gain that brings the median to its target. A median of NaN leaves the gain alone.
float next_gain(float gain, float median, Tuning const& tuning) {
    float const target = tuning.median_target / median;
    if (gain > target || (1 + tuning.hysteresis) * gain < target) {
        float const max_step = gain * tuning.rate_limit;
        gain += clipf(target - gain, -max_step, max_step);
    }
    return clipf(gain, tuning.min_gain, tuning.max_gain);
}

/// Linear levels and their codes, from (0, 0).
struct Curve {
    std::array<float, kPoints> x{};
    std::array<float, kPoints> y{};
};

Curve straight_curve(float max_level) {
    Curve curve;
    std::fill(curve.x.begin() + 1, curve.x.end(), max_level);
    std::fill(curve.y.begin() + 1, curve.y.end(), kTopCode);
    return curve;
}

/// Linear up to the amplified level 1/k. From there on, each code is a factor 1 + k above the one before.
Curve logarithmic_curve(float max_level, float gain, CachedSpacing& spacing) {
    float const top = max_level * gain;
    float const k = AlgoHelpers::interp(top, kTopLevels, kWeberFractions);
    std::vector<float> const& levels = spacing.logspace(std::log10(1 / k), std::log10(top), kPoints - 1, 10);

    float const log_step = std::log(1 + k);
    auto const unscaled_code = [&](float level) {
        return static_cast<float>(std::log(k * level) / log_step + 1.0 / k);
    };
    float const unscaled_top = unscaled_code(levels.back());

    Curve curve;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        curve.x[i + 1] = levels[i] / gain;
        curve.y[i + 1] = unscaled_code(levels[i]) * kTopCode / unscaled_top;
    }
    curve.y.back() = kTopCode;  // whatever the rounding
    return curve;
}

/// Publishes the curve with its levels divided by `divisor`.
void publish_curve(Vestra::OutPort<weber_curve>& port, Curve const& curve, float divisor) {
    weber_curve& value = port.value();
    value.x.assign(curve.x.begin(), curve.x.end());
    value.y.assign(curve.y.begin(), curve.y.end());
    for (float& level : value.x) level /= divisor;
    port.publish();
}

void add_curve_registers(RegisterList& registers, weber_curve const& curve, bool enable) {
    registers.add(kCurveEnable, enable);
    for (std::size_t i = 1; i < kPoints; ++i) {
        registers.add_rounded(kCurveLevel.in_bank(i, 4), curve.x[i]);
        registers.add_rounded(kCurveCode.in_bank(i, 4), curve.y[i]);
    }
}

/// The table that takes codes back to linear levels, stretched over 24 bits.
void add_inverse_registers(RegisterList& registers, Curve const& curve) {
    float const scale = static_cast<float>(kInverseLevel.max_value()) / curve.x.back();
    registers.add(kInverseEnable, 1);
    for (std::size_t i = 0; i < kPoints; ++i) {
        registers.add_rounded(kInverseCode.in_bank(i, 4), curve.y[i]);
        registers.add_rounded(kInverseLevel.in_bank(i, 4), scale * curve.x[i]);
    }
}

bool holds_model(Vestra::InPort<noise_properties> const* port) {
    return data_of(port) && has_required_records(*port->data());
}

/// The range of the first record, of an input that `holds_model`.
float max_level_on(Vestra::InPort<noise_properties> const* port) {
    return static_cast<float>(port->data()->noise_data.span().front().max_value);
}

/// Programs and publishes the curve that compands linear raw levels into 11-bit codes. The darker the scene, the
/// steeper the curve starts.
class Weber : public Vestra::Block {
public:
    Weber(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), tuning_(announced(*this, config)) {}

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        tuning_ = Tuning(config);
        gain_ = tuning_.max_gain;
    }

    bool process() override {
        if (!inputs_ready()) return true;
        update_gain();
        if (std::optional<Curve> const curve = curve_for(short_max_level())) publish_short(*curve, 1);
        return true;
    }

protected:
    virtual bool inputs_ready() const { return holds_model(noise_short_in_) && median_in_->data(); }

    float short_max_level() const { return max_level_on(noise_short_in_); }

    void update_gain() {
        gain_ = next_gain(gain_, *median_in_->data(), tuning_);
        debug_data().set("weber_gain", gain_);
    }

    /// Nothing if the levels overflow.
    std::optional<Curve> curve_for(float max_level) {
        bool const straight = max_level * gain_ < kTopCode || !tuning_.enable;
        Curve const curve = straight ? straight_curve(max_level) : logarithmic_curve(max_level, gain_, levels_);
        return std::isfinite(curve.x.back()) ? std::optional(curve) : std::nullopt;
    }

    /// `divisor` brings the curve onto the short exposure's scale. The break point and the inverse table ignore it.
    void publish_short(Curve const& curve, float divisor) {
        publish_curve(*weber_short_out_, curve, divisor);

        short_registers_.clear();
        add_curve_registers(short_registers_, weber_short_out_->value(), tuning_.enable);
        if (tuning_.enable_linearization) {
            inverse_registers_.clear();
            add_inverse_registers(inverse_registers_, curve);
            short_registers_.append(inverse_registers_);
        }
        short_registers_.publish(*regs_short_out_);
        max_weber_short_out_->publish(kTopCode);
        weber_bp_->publish(curve.x[1]);
    }

private:
    Vestra::InPort<noise_properties>* noise_short_in_ =
        make_inport<noise_properties>(*this, "noise_properties_short_in", true);
    Vestra::InPort<float>* median_in_ = make_inport<float>(*this, "median_in", true);
    Vestra::OutPort<weber_curve>* weber_short_out_ = make_outport<weber_curve>(*this, "weber_short_out");
    Vestra::OutPort<int>* max_weber_short_out_ = make_outport<int>(*this, "max_weber_short_out");
    Vestra::OutPort<float>* weber_bp_ = make_outport<float>(*this, "weber_bp");
    Vestra::OutPort<pxu_reglist>* regs_short_out_ = make_outport<pxu_reglist>(*this, "regs_short_out");

    Tuning tuning_;
    float gain_ = tuning_.max_gain;  ///< the slope of the linear part, roughly
    CachedSpacing levels_;           ///< of the logarithmic part, which seldom changes
    RegisterList short_registers_{/*flag=*/0};
    RegisterList inverse_registers_{/*flag=*/1};
};

/// For a pipeline that compands two exposures before it merges them: one curve each, so that a scene level gets the
/// same code in both.
class WeberTNFMerge final : public Weber {
public:
    using Weber::Weber;

    bool process() override {
        if (!inputs_ready()) return true;
        float const long_max_level = max_level_on(noise_long_in_);
        float const factor = long_max_level * *exposure_factor_in_->data() / short_max_level();
        if (!std::isfinite(factor)) return true;

        update_gain();
        float const merge_gain = std::max(factor, 1.0f);
        if (std::optional<Curve> const curve = curve_for(short_max_level() * merge_gain)) {
            publish_short(*curve, merge_gain);
            publish_long(*curve, long_max_level);
        }
        return true;
    }

private:
    bool inputs_ready() const override {
        return Weber::inputs_ready() && holds_model(noise_long_in_) && exposure_factor_in_->data();
    }

    void publish_long(Curve const& curve, float max_level) {
        publish_curve(*weber_long_out_, curve, 1);

        long_registers_.clear();
        add_curve_registers(long_registers_, weber_long_out_->value(), /*enable=*/true);  // whatever the tuning says
        long_registers_.publish(*regs_long_out_);
        weber_curve const& published = weber_long_out_->value();  // the curve itself, on its own scale
        max_weber_long_out_->publish(saturate_cast<int>(AlgoHelpers::interp(max_level, published.x, published.y)));
    }

    Vestra::InPort<noise_properties>* noise_long_in_ =
        make_inport<noise_properties>(*this, "noise_properties_long_in", true);
    Vestra::OutPort<weber_curve>* weber_long_out_ = make_outport<weber_curve>(*this, "weber_long_out");
    Vestra::InPort<float>* exposure_factor_in_ = make_inport<float>(*this, "exposure_factor_in", true);
    Vestra::OutPort<int>* max_weber_long_out_ = make_outport<int>(*this, "max_weber_long_out");
    Vestra::OutPort<pxu_reglist>* regs_long_out_ = make_outport<pxu_reglist>(*this, "regs_long_out");

    RegisterList long_registers_{/*flag=*/0};
};

}  // namespace

void register_weber(Vestra::IRegistry* registry) {
    registry->register_block<Weber>("Weber");
    registry->register_block<WeberTNFMerge>("WeberTNFMerge");
}
