#pragma once

#include <vector>

#include "vestra/configuration.h"

/// The configuration that both tone-mapping blocks share. Half times are in seconds and SNRs in dB; levels are linear,
/// from 0 to 1.
struct ToneTuning {
    /// Values out of range are clipped silently.
    explicit ToneTuning(Vestra::BlockConfiguration const& config);

    bool cache_qtables;
    int lut_axis;                   ///< which grid the gain table lies on, 0..2
    float max_response_multiplier;  ///< of all half times, at the lowest responsiveness
    float max_runs_per_second;      ///< of the histogram analysis

    struct Gain {
        bool enable;
        float half_time;
        float noise_acceptancy;  ///< the noise that the gain may lead to, as a share of the signal range
        float budget;            ///< linear, for the sensor and tone mapping together
        bool fixed_budget;       ///< the budget that arrives on the input is ignored
    } gain;

    struct Stretch {
        bool enable;
        float max;                        ///< of the stretch level, as a share of the median
        float set_point;                  ///< the level that black is brought down to
        std::vector<float> disable_snrs;  ///< off at the first, in full at the second
        float less_half_time;
        float more_half_time;
        float ratio_half_time;
        float exposure_factor_half_time;
    } stretch;

    struct LocalContrast {
        int lut_axis;  ///< 0 for an even grid, 1 for one that doubles
        std::vector<float> gains;
        std::vector<float> snrs;
    } local_contrast;

    struct Filter {
        float contrast_threshold;
        float black_boost;  ///< the threshold at black, as a share of that at the break point
        float max_break_point;
        std::vector<float> sigma_scales;
        float gauss_weight;
    } filter;
};
