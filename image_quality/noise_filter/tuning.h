#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "vestra/configuration.h"

namespace noise_filter {

// Lists of the wrong length are logged and kept, so their readers must not trust the lengths. SNRs are in dB.

/// A setting that follows the SNR, piecewise linear.
struct SnrCurve {
    std::vector<float> snrs;
    std::vector<float> values;
};

/// One stage of the temporal filter. Every list holds a value for each of `snrs`.
struct StageTuning {
    std::vector<float> ssd_gaussian;  ///< the kernel that smooths frame differences; the first FIR stage has none
    std::vector<float> bias;
    std::vector<float> sens;
    std::vector<float> snrs;
};

/// The scales at which the stages run, from each of `snrs` up to the next.
struct ScaleTuning {
    std::vector<float> snrs;
    std::vector<int> iir_s1;
    std::vector<int> iir_s2;
    std::vector<int> fir_s2;
};

/// The temporal filter: a recursive (IIR) and a finite (FIR) stage at each of two scales.
struct TemporalTuning {
    explicit TemporalTuning(Vestra::BlockConfiguration const& config);

    int max_total_noise_shift;
    float min_alpha;  ///< 0..1
    int converge_en;  ///< 0 or 1
    bool fir_s1_disable;
    bool fir_s2_disable;
    ScaleTuning scales;
    StageTuning iir_s1;
    StageTuning iir_s2;
    std::vector<float> iir_s2_weight;
    std::vector<float> iir_s2_weight_snrs;
    float iir_s2_break_point;
    StageTuning fir_s1;
    StageTuning fir_s2;
    int edge_mask_en;          ///< 0 or 1
    float edge_mask_bias;      ///< 0..255/64
    float edge_mask_sens;      ///< 0..1
    float merge_long_thr_hi;   ///< share of the long exposure's top level up to which it is used
    float merge_short_thr_lo;  ///< share of the same level from which the short exposure is used
    bool debug_fir_image_order_en;
    int debug_fir_disable_nbr;
    bool debug_scale_change_en;
};

/// The tolerance of a spatial filter at each of its four scales.
struct DiffSigmaTuning {
    std::vector<float> snrs;
    std::array<std::vector<float>, 4> scales;
};

/// The first of the two spatial filters.
struct PnfTuning {
    explicit PnfTuning(Vestra::BlockConfiguration const& config);

    int en;
    SnrCurve impact_y;
    SnrCurve impact_c;
    float snp_snr_on;  ///< salt-and-pepper removal is switched on below this SNR
    float snp_snr_off;
    float snp_hp_corr;
    std::vector<float> sigma_gain_luma_x;  ///< 0..1
    std::vector<float> sigma_gain_luma_y;
    std::vector<float> sigma_gain_snr_x;
    std::vector<float> sigma_gain_snr_y;
    DiffSigmaTuning diff_sigma;
    float fpn_factor;
};

/// The second spatial filter.
struct BnfTuning {
    explicit BnfTuning(Vestra::BlockConfiguration const& config);

    int en;
    SnrCurve impact_y;
    SnrCurve impact_c;
    float tnf_sigma_factor;
    DiffSigmaTuning diff_sigma;
    float fpn_factor;
};

struct Tuning {
    explicit Tuning(Vestra::BlockConfiguration const& config) : tnf(config), pnf(config), bnf(config) {}

    TemporalTuning tnf;
    PnfTuning pnf;
    BnfTuning bnf;
};

/// The length of both sigma-gain tables of the hardware.
inline constexpr std::size_t kSigmaGainPoints = 9;

}  // namespace noise_filter
