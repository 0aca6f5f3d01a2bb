/*
 * Runs the frame loop that the tone mapping variants share. A run first takes in table buffers and
 * settings, then needs a frame time, a picture and usable curves before it goes on. The analysis
 * updates look_ at a limited rate, while the registers and the gain table are rebuilt from look_
 * on each run that gets that far. During a hold the analysis is skipped, so look_ stays frozen
 * while the user's strength and local contrast still take effect. Storing and loading look_
 * carries a hold across a restart.
 */
#include "image_quality/tone_mapping/tone_mapping.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "runtime/debug_announcement.h"
#include "runtime/persistence.h"
#include "runtime/statistics/percentiles.h"
#include "runtime/user_setting.h"
#include "vestra/debug_data.h"

namespace {

constexpr char kHoldRecord[] = "ltmo_hold";
constexpr float kSnrHalfTime = 1;  // seconds

// A NaN or infinity would stay in a filter's state for good, so the former value is kept instead.
void set_if_finite(float& state, float value) {
    if (std::isfinite(value)) state = value;
}

// Meant for values that are divided by later, such as the sensor gain and the exposure factor,
// where 0 would do harm too.
void set_if_positive(float& state, float value) {
    if (is_finite_positive(value)) state = value;
}

}  // namespace

ToneMapping::ToneMapping(std::string name, Vestra::BlockConfiguration const& config)
    : Block(std::move(name), config), tuning_(announced(*this, config)) {}

ToneMapping::~ToneMapping() {
    // During a hold the record already matches look_, and before the first analysis there would be
    // just the initial values to write over a useful record.
    if (holding_ || !computed_) return;
    // An exception that left a destructor would end the program.
    try {
        store_tmo_params();
    } catch (std::exception const& error) {
        Vestra::ilog(1) << error.what() << std::endl;
    }
}

void ToneMapping::reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) {
    tuning_ = ToneTuning(config);
    timer_ = AlgoHelpers::TimestampTimer(tuning_.max_runs_per_second);
    gain_budget_ = tuning_.gain.budget;
    // A held look must outlast a new configuration, so its limit is left alone.
    if (!holding_) look_.max_gain = tuning_.gain.budget;
}

bool ToneMapping::process() {
    // Buffers and settings come before the early returns, so a run without a new frame still
    // handles them.
    buffers_.receive(lut_in_, tuning_.cache_qtables);
    latch_settings();

    frame_timestamp const* frame = fresh(frame_time_in_);
    if (!frame) return true;
    latch_conditions();

    histogram const* picture = fresh(hist_in_);
    weber_curve const* weber = weber_in_->data();
    snr_raw const* noise = snr_raw_in_->data();
    if (buffers_.empty() || !picture || !weber || !noise) return true;
    if (!is_usable_for_tone_mapping(*weber) || !can_run(*weber)) return true;

    // tick stands before the test of holding_, so the timer is also given the frames that arrive
    // during a hold.
    if (tick(timer_, *frame) && !holding_) update_gain_and_offset(picture->bins.span(), *weber, *noise);
    smoothed_snr_ = low_pass(smoothed_snr_, snr_, pace().alpha(kSnrHalfTime));

    registers_.clear();
    program_tone_registers(registers_, *weber);
    fill_gain_lut();
    registers_.publish(*regs_out_);
    return true;
}

float ToneMapping::local_contrast_factor(float at_lowest, float at_highest) const {
    return from_setting(local_contrast_, at_lowest, 1, at_highest);
}

// If the noise calls for a gain of 2 and max_boost is 26, the user's range runs from 0 through 2
// in the middle to 52.
float ToneMapping::local_contrast_gain(float max_boost) const {
    float const gain = AlgoHelpers::interp(smoothed_snr_, tuning_.local_contrast.snrs, tuning_.local_contrast.gains);
    return gain * local_contrast_factor(0, max_boost);
}

bool ToneMapping::has_entries(std::string_view key, std::span<float const> list, std::size_t needed) {
    if (list.size() >= needed) return true;
    if (short_list_.due())
        Vestra::ilog(2) << get_name() << ": " << key << " needs " << needed << " values" << std::endl;
    return false;
}

void ToneMapping::latch_settings() {
    latch(local_contrast_in_, local_contrast_);
    latch(strength_in_, strength_);

    if (int const* responsiveness = fresh(responsiveness_in_)) {
        float const slowest = tuning_.max_response_multiplier;
        // The setting scales half times, so more responsiveness means a smaller factor: with a
        // limit of 4 it runs from 4 through 1 to 1/4.
        set_if_finite(half_time_multiplier_, from_setting(*responsiveness, slowest, 1, 1 / slowest));
    }

    if (std::string const* mode = fresh(exposure_mode_in_)) {
        // A repeated "hold" changes nothing once holding_ is set. If storing or loading failed,
        // holding_ is still false and the next "hold" tries again.
        if (*mode != "hold") {
            holding_ = false;
        } else if (!holding_) {
            // A look that would not survive a restart is not held either.
            holding_ = computed_ ? store_tmo_params() : load_tmo_params();
        }
    }
}

void ToneMapping::latch_conditions() {
    if (float const* factor = exposure_factor_in_->data()) set_if_positive(exposure_factor_, *factor);
    // With a fixed budget the port is ignored and the configured value stays.
    if (float const* budget = total_max_gain_in_->data(); budget && !tuning_.gain.fixed_budget) {
        set_if_finite(gain_budget_, *budget);
    }
    if (sensor_exposure const* exposure = sensor_exp_in_->data()) set_if_positive(sensor_gain_, exposure->gain);
    if (float const* snr = snr_median_in_->data()) set_if_finite(snr_, *snr);
}

void ToneMapping::update_gain_and_offset(std::span<std::uint32_t const> bins, weber_curve const& weber,
                                         snr_raw const& noise) {
    sensor_exposure const* exposure = sensor_exp_in_->data();
    bool const exposed = !exposure || is_finite_positive(exposure->time);
    // The gain search divides by the pixel count, and the motion ratio by the exposure time.
    // Leaving here keeps the previous look.
    if (!exposed || pixel_count(bins) == 0 || !is_usable_for_tone_mapping(noise)) return;

    update_stretch_offset(stretch_levels(bins, weber, stretch_percentiles()));
    update_global_gain(bins, weber, noise);
    computed_ = true;
}

void ToneMapping::update_stretch_offset(StretchLevels const& levels) {
    set_if_finite(look_.offset, stretch_.update(levels, snr_, exposure_factor_, tuning_.stretch, pace()));
}

void ToneMapping::update_global_gain(std::span<std::uint32_t const> bins, weber_curve const& weber,
                                     snr_raw const& noise) {
    // This limit must be set before the target, which is clipped to it. A budget of 64 at sensor
    // gain 16 and exposure factor 2 leaves 2 x 64 / 16 = 8; at sensor gain 128 the quotient is
    // raised to 1, which leaves 2.
    set_if_finite(look_.max_gain, exposure_factor_ * std::max(1.0f, gain_budget_ / sensor_gain_));
    float const target = compute_target_gain(bins, weber, noise);
    smoothed_gain_ = low_pass(smoothed_gain_, target, pace().alpha(tuning_.gain.half_time));
    // The filter runs on while the gain is disabled, so enabling it picks up the current value.
    look_.gain = tuning_.gain.enable ? smoothed_gain_ : 1;
}

float ToneMapping::compute_target_gain(std::span<std::uint32_t const> bins, weber_curve const& weber,
                                       snr_raw const& noise) {
    ToneGainSearch::Result const wanted = gain_search_.run(bins, weber);
    // Noise is judged at the level where the wanted gain applies, as it varies with the signal.
    float allowed = noise_limited_gain(wanted.level, weber, noise, tuning_.gain.noise_acceptancy);

    // The light that was given up to keep motion sharp may be made up for, at the price of noise.
    float const* unchanged_time = unchanged_time_in_->data();
    sensor_exposure const* exposure = sensor_exp_in_->data();
    if (unchanged_time && exposure) {
        motion_ratio_ = next_motion_ratio(motion_ratio_, *unchanged_time, exposure->time);
        // A ratio below 1 does not tighten the noise limit. If 8 is wanted, 3 allowed and the
        // ratio is 2, the target becomes 6, provided that max_gain permits it.
        allowed *= std::max(1.0f, motion_ratio_);
    }
    return AlgoHelpers::clipf(std::min(wanted.gain, allowed), 1, look_.max_gain);
}

void ToneMapping::fill_gain_lut() {
    // With an analysed gain of 3 and a limit of 8, the strength setting runs from 1 through 3 to
    // 16.
    float const peak = from_setting(strength_, 1, look_.gain, 2 * look_.max_gain);
    // Without a free buffer no table is published in this run, though the registers still are.
    if (std::optional<table> const buffer = buffers_.take(kGainTableBytes, get_name())) {
        write_gain_table(table_gains(peak), buffer->bytes().first<kGainTableBytes>());
        lut_out_->publish(*buffer);
    }
    debug_data().set("ltmo_max_gain", peak);
}

bool ToneMapping::store_tmo_params() {
    // load_tmo_params reads the same three keys, so both must change together.
    Vestra::BlockConfiguration const record{
        {"tmo_gain", look_.gain}, {"tmo_max_gain", look_.max_gain}, {"tmo_offset", look_.offset}};
    return store_record(pstore(), kHoldRecord, record, "Failed to store tmo params.");
}

bool ToneMapping::load_tmo_params() {
    try {
        Vestra::BlockConfiguration const record = pstore().load(kHoldRecord);
        // The values are gathered and checked apart from look_, so a missing or broken record
        // leaves the present look intact.
        Look const held{record.getFloat("tmo_gain"), record.getFloat("tmo_max_gain"), record.getFloat("tmo_offset")};
        if (!all_finite({held.gain, held.max_gain, held.offset})) throw std::runtime_error("a value is not finite");
        look_ = held;
        return true;
    } catch (std::exception const& error) {
        log_failed_load(pstore(), kHoldRecord, "Failed to retrieve stored tmo params.", error.what());
        return false;
    }
}
