#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "image_quality/tone_mapping/gain_table.h"
#include "image_quality/tone_mapping/tone_analysis.h"
#include "image_quality/tone_mapping/tone_tuning.h"
#include "runtime/logging.h"
#include "runtime/ports.h"
#include "runtime/register_list.h"
#include "runtime/table_queue.h"
#include "types/exposure.h"
#include "types/statistics.h"

/// What visual and thermal tone mapping share. From the histogram it derives a gain, limited by the gain budget and by
/// noise, and a black level to stretch away; the variants turn these into registers and a gain table on every frame.
/// The user's exposure mode "hold" freezes both, also across a restart.
class ToneMapping : public Vestra::Block {
public:
    ToneMapping(std::string name, Vestra::BlockConfiguration const& config);
    ~ToneMapping() override;

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const& previous) override;
    bool process() override;

protected:
    /// Whether the variant has what it needs for a frame. If not, none of the next three is called.
    virtual bool can_run(weber_curve const& weber) = 0;

    /// The low, high and median percentiles of the black stretch.
    virtual std::span<float const> stretch_percentiles() const = 0;

    /// Appends the registers of one frame.
    virtual void program_tone_registers(RegisterList& registers, weber_curve const& weber) const = 0;

    /// The gain of each row of the table, for the `peak` gain that is wanted in the darkest parts.
    virtual ToneCurve table_gains(float peak) const = 0;

    ToneTuning const& tuning() const { return tuning_; }
    float stretch_offset() const { return look_.offset; }

    /// The user's local contrast setting as a factor, which is 1 in the middle of its range.
    float local_contrast_factor(float at_lowest, float at_highest) const;

    /// The gain for the present noise, which the user can take from none up to `max_boost` times that.
    float local_contrast_gain(float max_boost) const;

    /// Whether the configuration's list `key` is long enough. Logs now and then when it is not.
    bool has_entries(std::string_view key, std::span<float const> list, std::size_t needed);

private:
    /// The results of the analysis, which a hold freezes and stores.
    struct Look {
        float gain;
        float max_gain;
        float offset;  ///< the level that becomes black, from 0 to 1
    };

    void latch_settings();
    void latch_conditions();
    TonePace pace() const { return {timer_, half_time_multiplier_}; }

    void update_gain_and_offset(std::span<std::uint32_t const> bins, weber_curve const& weber, snr_raw const& noise);
    void update_stretch_offset(StretchLevels const& levels);
    void update_global_gain(std::span<std::uint32_t const> bins, weber_curve const& weber, snr_raw const& noise);
    float compute_target_gain(std::span<std::uint32_t const> bins, weber_curve const& weber, snr_raw const& noise);
    void fill_gain_lut();

    bool store_tmo_params();
    bool load_tmo_params();

    Vestra::InPort<weber_curve>* weber_in_ = make_inport<weber_curve>(*this, "weber_in", true);
    Vestra::InPort<histogram>* hist_in_ = make_inport<histogram>(*this, "hist_in", true);
    Vestra::InPort<float>* snr_median_in_ = make_inport<float>(*this, "snr_median_in", true);
    Vestra::InPort<snr_raw>* snr_raw_in_ = make_inport<snr_raw>(*this, "snr_raw_in", true);
    Vestra::InPort<float>* total_max_gain_in_ = make_inport<float>(*this, "total_max_gain_in", true);
    Vestra::InPort<sensor_exposure>* sensor_exp_in_ = make_inport<sensor_exposure>(*this, "sensor_exp_in", true);
    Vestra::InPort<float>* exposure_factor_in_ = make_inport<float>(*this, "exposure_factor_in", true);
    Vestra::InPort<float>* unchanged_time_in_ = make_inport<float>(*this, "motion_unchanged_exp_time", true);
    Vestra::InPort<std::string>* exposure_mode_in_ = make_inport<std::string>(*this, "KIVEL_Exposure", true);
    Vestra::InPort<int>* strength_in_ = make_inport<int>(*this, "KIVEL_ToneMapping", true);
    Vestra::InPort<int>* local_contrast_in_ = make_inport<int>(*this, "KIVEL_LocalContrast", true);
    Vestra::InPort<int>* responsiveness_in_ = make_inport<int>(*this, "KIVEL_Responsiveness", true);
    Vestra::InPort<table>* lut_in_ = make_inport<table>(*this, "lut_in", true);
    Vestra::InPort<frame_timestamp>* frame_time_in_ = make_inport<frame_timestamp>(*this, "frame_time_in", true);
    Vestra::OutPort<table>* lut_out_ = make_outport<table>(*this, "lut_out");
    Vestra::OutPort<pxu_reglist>* regs_out_ = make_outport<pxu_reglist>(*this, "regs_out");

    ToneTuning tuning_;
    AlgoHelpers::TimestampTimer timer_{tuning_.max_runs_per_second};

    // The user's settings.
    int strength_ = 50;
    int local_contrast_ = 50;
    float half_time_multiplier_ = 1;
    bool holding_ = false;

    // The last sound value of each input.
    float exposure_factor_ = 1;
    float gain_budget_ = tuning_.gain.budget;
    float sensor_gain_ = 1;
    float snr_ = 30;  ///< dB

    float smoothed_snr_ = 1;
    float smoothed_gain_ = 1;
    float motion_ratio_ = 1;
    BlackStretch stretch_;
    Look look_{.gain = 1, .max_gain = tuning_.gain.budget, .offset = 0};
    bool computed_ = false;  ///< this block has analysed a picture, so its look is worth storing

    ToneGainSearch gain_search_;
    TableQueue buffers_;
    RegisterList registers_{/*flag=*/1};
    LogThrottle short_list_;
};
