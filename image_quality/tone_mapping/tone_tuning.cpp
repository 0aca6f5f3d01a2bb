#include "image_quality/tone_mapping/tone_tuning.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vestra/algo_helpers.h"

namespace {

/// Finite however large the setting, since it may end up in the stored record.
float linear_gain(int decibels) {
    return static_cast<float>(std::min<double>(std::pow(10.0, decibels / 20.0), std::numeric_limits<float>::max()));
}

}  // namespace

ToneTuning::ToneTuning(Vestra::BlockConfiguration const& config) {
    auto const up_to_one = [&](char const* key) { return AlgoHelpers::clipf(config.getFloat(key), 0, 1); };

    cache_qtables = config.getBool("cache_qtables");
    gain.enable = config.getInt("tmo_enable") != 0;
    lut_axis = AlgoHelpers::clip(config.getInt("tmo_lut_axis"), 0, 2);
    gain.half_time = up_to_one("tmo_gain_half_time");

    filter.contrast_threshold = config.getFloat("tmo_flt_contrast_thr");
    filter.black_boost = up_to_one("tmo_flt_black_boost");
    filter.max_break_point = up_to_one("tmo_flt_black_boost_max_bp");
    filter.sigma_scales = config.getFloatVector("tmo_flt_sigma_scales");
    filter.gauss_weight = up_to_one("tmo_flt_gauss_w");
    gain.noise_acceptancy = config.getFloat("tmo_noise_acceptancy");

    local_contrast.lut_axis = AlgoHelpers::clip(config.getInt("lcg_lut_axis"), 0, 1);
    local_contrast.gains = config.getFloatVector("lcg_gains");
    local_contrast.snrs = config.getFloatVector("lcg_snrs");

    stretch.enable = config.getInt("stretch_enable") != 0;
    stretch.max = up_to_one("stretch_max");
    stretch.set_point = up_to_one("stretch_set_point");
    stretch.disable_snrs = config.getFloatVector("stretch_disable_snrs");
    stretch.less_half_time = config.getFloat("stretch_less_half_time");
    stretch.more_half_time = config.getFloat("stretch_more_half_time");
    stretch.ratio_half_time = config.getFloat("stretch_tune_half_time");
    stretch.exposure_factor_half_time = config.getFloat("stretch_ef_half_time");

    max_response_multiplier = config.getFloat("max_response_multiplier");
    max_runs_per_second = config.getFloat("max_runs_per_second");
    config.getFloat("override_fps");  // required, though nothing depends on it
    gain.fixed_budget = config.getBool("disable_gain_limit");
    gain.budget = linear_gain(config.getInt("max_gain_db"));
}
