#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "image_quality/noise_filter/noise_levels.h"
#include "image_quality/noise_filter/registers.h"
#include "image_quality/noise_filter/tuning.h"
#include "runtime/config.h"
#include "runtime/debug_announcement.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "vestra/debug_data.h"

namespace {

using namespace noise_filter;

int read_fir_count(Vestra::BlockConfiguration const& config) {
    std::int64_t const high_resolution = config.getInt("nbr_fir_high_res");
    return saturate_cast<int>(high_resolution + config.getInt("nbr_fir_low_res"));
}

void latch_strength(Vestra::InPort<int> const* port, float& strength) {
    if (int const* percent = fresh(port)) strength = AlgoHelpers::clipf(static_cast<float>(*percent / 100.0), 0, 1);
}

/// The last breakpoint that `snr` has reached, or else the first.
std::size_t breakpoint_index(std::vector<float> const& snrs, float snr) {
    std::size_t const reached = std::ranges::upper_bound(snrs, snr) - snrs.begin();
    return reached > 0 ? reached - 1 : 0;
}

/// A stage whose list is too short keeps its scale.
sequence_tnf scales_at(ScaleTuning const& tuning, std::size_t index, sequence_tnf scales) {
    if (index < tuning.iir_s1.size()) scales.iir_s1 = tuning.iir_s1[index];
    if (index < tuning.fir_s2.size()) scales.fir_s2 = tuning.fir_s2[index];
    if (index < tuning.iir_s2.size()) scales.iir_s2 = tuning.iir_s2[index];
    return scales;
}

/// Changes one stage at most.
sequence_tnf step_toward(sequence_tnf scales, sequence_tnf const& target) {
    if (scales.iir_s1 != target.iir_s1) {
        scales.iir_s1 = target.iir_s1;
    } else if (scales.fir_s2 != target.fir_s2) {
        scales.fir_s2 = target.fir_s2;
    } else {
        scales.iir_s2 = target.iir_s2;
    }
    return scales;
}

void show_curves(snr_rgb const& curves, bool is_long) {
    using Names = std::array<std::string_view, 6>;
    static constexpr Names kShort{"tnf_signal_r", "tnf_noise_r",  "tnf_signal_g",
                                  "tnf_noise_g",  "tnf_signal_b", "tnf_noise_b"};
    static constexpr Names kLong{"tnf_signal_long_r", "tnf_noise_long_r",  "tnf_signal_long_g",
                                 "tnf_noise_long_g",  "tnf_signal_long_b", "tnf_noise_long_b"};
    auto name = (is_long ? kLong : kShort).begin();
    for (snr_curve const* curve : colours_of(curves)) {
        debug_data().set(*name++, curve->signal);
        debug_data().set(*name++, curve->temporal);
    }
}

/// Tunes the temporal and the two spatial noise filters to the SNR and to the noise curves, with one register list for
/// each exposure, and tells the daemon at which scales the temporal stages are to run.
class NoiseFilter final : public Vestra::Block {
public:
    NoiseFilter(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config),
          exposures_(make_exposures(checked_exposure_count(config.getInt("nbr_exposures")))),
          state_{.fir_count = read_fir_count(config)},
          tuning_(announced(*this, config)) {}

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        tuning_ = Tuning(config);
    }

    bool process() override {
        latch_strength(tnf_in_, state_.tnf_strength);
        latch_strength(snf_in_, state_.snf_strength);
        latch(discard_short_in_, state_.discard_short);
        if (fresh(rotation_in_)) resend_scales_ = true;

        float const* snr = fresh(snr_in_);
        if (!snr || !std::isfinite(*snr)) return true;
        state_.snr = *snr;
        if (!take_curves()) return true;

        if (state_.runs % kRunsPerScaleChoice == 0) target_scales_ = select_tnf_scales();
        if (state_.runs % kRunsPerScaleStep == 0) publish_sequence_tnf();

        start_register_lists();
        write_exposure_registers();
        for (Exposure& exposure : exposures_) {
            if (tuning_.tnf.debug_fir_image_order_en) {
                write_fir_order_debug_registers(exposure.registers, tuning_.tnf, state_);
            }
            exposure.registers.publish(*exposure.regs_out);
        }
        ++state_.runs;
        return true;
    }

private:
    struct Exposure {
        Vestra::InPort<snr_rgb>* curves_in;
        Vestra::OutPort<pxu_reglist>* regs_out;
        snr_rgb curves{};  ///< a copy, since the short exposure's noise is capped
        RegisterList registers{/*flag=*/1};
    };

    static constexpr std::size_t kShort = 0;
    static constexpr std::size_t kLong = 1;
    static constexpr std::uint32_t kRunsPerScaleChoice = 60;
    static constexpr std::uint32_t kRunsPerScaleStep = 8;

    std::vector<Exposure> make_exposures(int count) {
        std::vector<Exposure> exposures;
        for (int i = 0; i < count; ++i) {
            std::string const number = std::to_string(i);
            exposures.push_back({make_inport<snr_rgb>(*this, "snr" + number + "_in", true),
                                 make_outport<pxu_reglist>(*this, "regs" + number + "_out")});
        }
        return exposures;
    }

    /// False unless every exposure has usable curves.
    bool take_curves() {
        for (Exposure const& exposure : exposures_) {
            snr_rgb const* curves = exposure.curves_in->data();
            if (!curves || !is_complete(*curves)) return false;
        }
        for (std::size_t i = 0; i < exposures_.size(); ++i) {
            exposures_[i].curves = *exposures_[i].curves_in->data();
            show_curves(exposures_[i].curves, i == kLong);
        }
        return true;
    }

    sequence_tnf select_tnf_scales() {
        ScaleTuning const& tuning = tuning_.tnf.scales;
        if (!tuning_.tnf.debug_scale_change_en) {
            return scales_at(tuning, breakpoint_index(tuning.snrs, state_.snr), target_scales_);
        }
        std::size_t const index = debug_scale_step_++ % std::max<std::size_t>(tuning.snrs.size(), 1);
        sequence_tnf const scales = scales_at(tuning, index, target_scales_);
        std::printf("current scales: iir_s1 = %d, fir_s2 = %d, iir_s2 = %d\n", scales.iir_s1, scales.fir_s2,
                    scales.iir_s2);
        return scales;
    }

    void publish_sequence_tnf() {
        if (state_.scales == target_scales_ && !resend_scales_) return;
        state_.scales = step_toward(state_.scales, target_scales_);
        sequence_out_->publish(state_.scales);
        resend_scales_ = false;
    }

    /// Every list begins with the same records.
    void start_register_lists() {
        Exposure& first = exposures_.front();
        first.registers.clear();
        if (state_.runs == 0) write_static_registers(first.registers);
        write_settings_registers(first.registers, tuning_);
        write_common_filter_registers(first.registers, tuning_, state_, first.curves);
        if (exposures_.size() > kLong) exposures_[kLong].registers = first.registers;
    }

    void write_exposure_registers() {
        TemporalTuning const& tnf = tuning_.tnf;
        bool const merging = exposures_.size() > kLong;
        float const level = merging ? long_level(exposures_[kLong].curves) : kTopCode;

        std::array<float, 2> max_noise{};
        if (merging) max_noise[kLong] = max_temporal_noise(exposures_[kLong].curves);
        if (merging && short_exposure_in_use(state_, level)) {
            cap_short_noise(exposures_[kShort].curves, level * tnf.merge_long_thr_hi, max_noise[kLong]);
        }
        max_noise[kShort] = max_temporal_noise(exposures_[kShort].curves);

        auto const [quieter, noisier] = std::ranges::minmax(std::span(max_noise).first(exposures_.size()));
        NoiseShifts const shifts = noise_shifts(quieter, noisier, tnf.max_total_noise_shift);
        float const rate = stage_rate(tnf, state_.snr, shifts.level, state_.scales.iir_s1);

        for (std::size_t i = 0; i < exposures_.size(); ++i) {
            Exposure& exposure = exposures_[i];
            NoiseScaling const scaling{max_noise[i], shifts.common, max_noise[i] > quieter ? shifts.extra : 0, rate};
            write_exposure_filter_registers(exposure.registers, tuning_, state_, exposure.curves, scaling);
            if (!merging) continue;

            MergeRange const range = write_merge_registers(exposure.registers, tnf, state_, i == kLong, level);
            for (Exposure& each : exposures_) write_merge_range(each.registers, i, range);
        }
    }

    Vestra::InPort<float>* snr_in_ = make_inport<float>(*this, "snr_at_median", true);
    Vestra::InPort<int>* snf_in_ = make_inport<int>(*this, "KIVEL_SNF", true);
    Vestra::InPort<int>* tnf_in_ = make_inport<int>(*this, "KIVEL_TNF", true);
    Vestra::InPort<bool>* discard_short_in_ = make_inport<bool>(*this, "discard_short_in", true);
    Vestra::InPort<int>* rotation_in_ = make_inport<int>(*this, "rotation", true);
    Vestra::OutPort<sequence_tnf>* sequence_out_ = make_outport<sequence_tnf>(*this, "sequence_tnf_out");
    std::vector<Exposure> exposures_;  ///< one, or short and long

    FilterState state_;
    Tuning tuning_;
    sequence_tnf target_scales_ = state_.scales;
    bool resend_scales_ = false;
    std::uint32_t debug_scale_step_ = 0;
};

}  // namespace

void register_noise_filter(Vestra::IRegistry* registry) { registry->register_block<NoiseFilter>("NoiseFilter"); }
