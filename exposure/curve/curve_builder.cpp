#include "exposure/curve/curve_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <string_view>
#include <utility>

#include "exposure/curve/exposure_curve.h"
#include "vestra/algo_helpers.h"
#include "vestra/log.h"

namespace {

constexpr std::array<std::pair<std::string_view, FlickerMode>, 6> kFlickerModes{{
    {"auto", {}},
    {"hold", {.hold = true}},
    {"flickerfree50", {.flicker_free = true, .frequency = 50}},
    {"flickerfree60", {.flicker_free = true, .frequency = 60}},
    {"flickerreduced50", {.flicker_reduced = true, .frequency = 50}},
    {"flickerreduced60", {.flicker_reduced = true, .frequency = 60}},
}};

float percent_of(int setting, float whole) {
    return AlgoHelpers::remap(static_cast<float>(std::clamp(setting, 0, 100)), 0, 100, 0, whole);
}

bool is_switched_on(Vestra::InPort<std::string> const* control) { return control->data() && *control->data() == "yes"; }

}  // namespace

AEExpCurveBuilder::KIVELParam::KIVELParam(Vestra::Block& block, std::string const& name, int initial)
    : port_(make_inport<int>(block, name, false)), value_(initial) {}

float AEExpCurveBuilder::KIVELParam::get_value() {
    latch(port_, value_);
    port_->reset(true);
    return convert(value_);
}

float AEExpCurveBuilder::KIVELParam::convert(int setting) const { return percent_of(setting, 1); }

float AEExpCurveBuilder::KIVELParamTime::convert(int setting) const {
    return setting >= 0 ? static_cast<float>(setting * 1e-6) : -static_cast<float>(setting) * unit_;
}

float AEExpCurveBuilder::KIVELParamGain::convert(int setting) const {
    float const decibels = percent_of(setting, 20 * std::log10(max_gain_));
    return std::pow(10.0f, decibels / 20);
}

AEExpCurveBuilder::Limits::Limits(Vestra::BlockConfiguration const& config)
    : min_gain(config.getFloat("min_gain")),
      max_gain(config.getFloat("max_gain")),
      sensor_max_gain(config.getFloat("sensor_max_gain")),
      min_exposure_time(config.getFloat("min_exposure_time")),
      max_exposure_time(config.getFloat("max_exposure_time")),
      frame_time(config.getFloat("frame_time")) {}

AEExpCurveBuilder::Limits AEExpCurveBuilder::validate_curve_limits(Limits limits) {
    if (limits.min_exposure_time < 0) {
        Vestra::ilog(4) << "Exposure time should not be negative" << std::endl;
        limits.min_exposure_time = 0;
    }
    if (limits.min_exposure_time > limits.max_exposure_time) {
        Vestra::ilog(4) << "Min time should not exceed max time" << std::endl;
        limits.max_exposure_time = limits.min_exposure_time;
    }
    if (limits.min_gain < 1) {
        Vestra::ilog(4) << "Min gain should not be less than 1" << std::endl;
        limits.min_gain = 1;
    }
    if (limits.min_gain > limits.max_gain) {
        Vestra::ilog(4) << "Min gain should not exceed max gain" << std::endl;
        limits.max_gain = limits.min_gain;
    }
    limits.sensor_max_gain = std::min(limits.sensor_max_gain, limits.max_gain);
    if (limits.frame_time <= 0) {
        Vestra::ilog(4) << "Frame time must be larger than 0" << std::endl;
        limits.frame_time = 1.0f / 30;
    }
    return limits;
}

AEExpCurveBuilder::AEExpCurveBuilder(std::string name, Vestra::BlockConfiguration const& config)
    : Block(std::move(name), config), limits_(validate_curve_limits(Limits(config))) {}

void AEExpCurveBuilder::reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) {
    limits_ = Limits(config);
}

bool AEExpCurveBuilder::process() {
    if (std::string const* mode = fresh(mode_in_)) select_flicker_mode(*mode);
    float const lowest_gain = user_min_gain_.get_value();
    float const user_max_gain = user_max_gain_.get_value();

    exp_curve& curve = curve_out_->value();
    curve.times.clear();
    curve.gains.clear();
    build_curve(lowest_gain, limited(user_max_gain, lowest_gain, limits_.sensor_max_gain));
    apply_manual_settings();
    drop_repeated_points(curve);
    curve.flicker_frequency = flicker_mode_.frequency;
    curve.suppress_flicker = flicker_mode_.flicker_free || flicker_mode_.flicker_reduced;
    curve.hold = flicker_mode_.hold;

    curve_out_->publish();
    info_out_->publish(summary());
    max_gain_out_->publish(user_max_gain);
    return true;
}

void AEExpCurveBuilder::select_flicker_mode(std::string const& name) {
    for (auto const& [known_name, mode] : kFlickerModes) {
        if (name == known_name) flicker_mode_ = mode;
    }
}

void AEExpCurveBuilder::add_curve_point(float time, float gain) {
    float shortest = limits_.min_exposure_time;
    if (flicker_mode_.flicker_free) shortest = std::max(shortest, 1 / (2 * flicker_mode_.frequency));
    if (limits_.max_exposure_time < shortest) return;

    auto const append = [](std::vector<float>& rising, float value) {
        rising.push_back(rising.empty() ? value : std::max(value, rising.back()));
    };
    append(curve_out_->value().times, limited(time, shortest, limits_.max_exposure_time));
    append(curve_out_->value().gains, limited(gain, limits_.min_gain, limits_.max_gain));
}

void AEExpCurveBuilder::apply_manual_settings() {
    float const time = limited(manual_shutter_.get_value(), limits_.min_exposure_time, limits_.max_exposure_time);
    float const gain = limited(manual_gain_.get_value(), limits_.min_gain, limits_.sensor_max_gain);
    if (is_switched_on(shutter_control_)) std::ranges::fill(curve_out_->value().times, time);
    if (is_switched_on(gain_control_)) std::ranges::fill(curve_out_->value().gains, gain);
}

exposure_info AEExpCurveBuilder::summary() const {
    exp_curve const& curve = curve_out_->value();
    bool const empty = curve.times.empty();
    return {.min_exposure_time = empty ? limits_.min_exposure_time : curve.times.front(),
            .max_exposure_time = empty ? limits_.max_exposure_time : curve.times.back(),
            .frame_time = limits_.frame_time,
            .min_gain = empty ? limits_.min_gain : curve.gains.front(),
            .max_gain = empty ? limits_.max_gain : curve.gains.back(),
            .sensor_max_gain = limits_.sensor_max_gain,
            .flicker_frequency = curve.flicker_frequency,
            .suppress_flicker = curve.suppress_flicker,
            .hold = curve.hold};
}

void AEExpCurveBuilder::print_curve(std::string const& header) const {
    Vestra::ilog message(4);
    auto const print_row = [&message](char const* label, std::vector<float> const& values) {
        message << label << '[';
        for (float value : values) message << std::setw(10) << value << ", ";
        message << ']' << std::endl;
    };
    message << header << std::endl;
    print_row("    Exposure times: ", curve_out_->value().times);
    print_row("    Gains:          ", curve_out_->value().gains);
}
