#include "image_quality/noise_filter/tuning.h"

#include <string>

#include "vestra/algo_helpers.h"
#include "vestra/log.h"

namespace noise_filter {
namespace {

using AlgoHelpers::clip;
using AlgoHelpers::clipf;
using Config = Vestra::BlockConfiguration;

StageTuning read_stage(Config const& config, std::string const& stage, bool has_kernel) {
    return {has_kernel ? config.getFloatVector(stage + "_ssd_gaussian") : std::vector<float>{},
            config.getFloatVector(stage + "_bias"), config.getFloatVector(stage + "_sens"),
            config.getFloatVector(stage + "_snr")};
}

SnrCurve read_impact(Config const& config, std::string const& name) {
    return {config.getFloatVector(name + "_snr"), config.getFloatVector(name + "_w")};
}

DiffSigmaTuning read_diff_sigma(Config const& config, std::string const& name) {
    return {config.getFloatVector(name + "_snr"),
            {config.getFloatVector(name + "_scale0"), config.getFloatVector(name + "_scale1"),
             config.getFloatVector(name + "_scale2"), config.getFloatVector(name + "_scale3")}};
}

bool same_length(auto const& first, auto const&... others) { return ((first.size() == others.size()) && ...); }

void warn_unless(bool right, char const* complaint) {
    if (!right) Vestra::ilog(4) << "Wrong configuration. " << complaint << std::endl;
}

void log_mismatch(int level, char const* name) {
    Vestra::ilog(level) << "Wrong configuration. Missmatch in " << name << " lengths." << std::endl;
}

void check_impact(SnrCurve const& impact, char const* name) {
    if (!same_length(impact.snrs, impact.values)) log_mismatch(4, name);
}

void check_diff_sigma(DiffSigmaTuning const& sigma, char const* name) {
    auto const& scales = sigma.scales;
    if (!same_length(sigma.snrs, scales[0], scales[1], scales[2], scales[3])) log_mismatch(1, name);
}

}  // namespace

TemporalTuning::TemporalTuning(Config const& config)
    : max_total_noise_shift(config.getInt("max_total_noise_shift")),
      min_alpha(clipf(config.getFloat("tnf_min_alpha"), 0, 1)),
      converge_en(clip(config.getInt("tnf_converge_en"), 0, 1)),
      fir_s1_disable(config.getInt("tnf_fir_s1_disable") != 0),
      fir_s2_disable(config.getInt("tnf_fir_s2_disable") != 0),
      scales{config.getFloatVector("tnf_scales_snr"), config.getIntVector("iir_s1_scale"),
             config.getIntVector("iir_s2_scale"), config.getIntVector("fir_s2_scale")},
      iir_s1(read_stage(config, "iir_s1", /*has_kernel=*/true)),
      iir_s2(read_stage(config, "iir_s2", /*has_kernel=*/true)),
      iir_s2_weight(config.getFloatVector("iir_s2_weight")),
      iir_s2_weight_snrs(config.getFloatVector("iir_s2_weight_snr")),
      iir_s2_break_point(config.getFloat("iir_s2_break_point")),
      fir_s1(read_stage(config, "fir_s1", /*has_kernel=*/false)),
      fir_s2(read_stage(config, "fir_s2", /*has_kernel=*/true)),
      edge_mask_en(clip(config.getInt("fir_s2_edge_mask_en"), 0, 1)),
      edge_mask_bias(clipf(config.getFloat("fir_s2_edge_mask_bias"), 0, 255.0f / 64)),
      edge_mask_sens(clipf(config.getFloat("fir_s2_edge_mask_sens"), 0, 1)),
      merge_long_thr_hi(clipf(config.getFloat("merge_long_thr_hi"), 0, 1)),
      merge_short_thr_lo(clipf(config.getFloat("merge_short_thr_lo"), 0, 1)),
      debug_fir_image_order_en(config.getBool("debug_fir_image_order_en")),
      debug_fir_disable_nbr(config.getInt("debug_fir_disable_nbr")),
      debug_scale_change_en(config.getBool("debug_scale_change_en")) {
    warn_unless(same_length(scales.snrs, scales.iir_s1, scales.iir_s2, scales.fir_s2),
                "tnf_scales_snr, iir_s1_scale, iir_s2_scale and fir_s2_scale must be of same size.");
    warn_unless(same_length(iir_s1.bias, iir_s1.sens, iir_s1.snrs, iir_s1.ssd_gaussian),
                "iir_s1_bias, iir_s1_sens, iir_s1_snr and iir_s1_ssd_gaussian must be of same size.");
    warn_unless(same_length(iir_s2.bias, iir_s2.sens, iir_s2.snrs, iir_s2.ssd_gaussian),
                "iir_s2_bias, iir_s2_sens, iir_s2_snr and iir_s2_ssd_gaussian must be of same size.");
    warn_unless(same_length(fir_s1.bias, fir_s1.sens, fir_s1.snrs),
                "fir_s1_bias, fir_s1_sens, and fir_s1_snr must be of same size.");
    warn_unless(same_length(fir_s2.bias, fir_s2.sens, fir_s2.snrs, fir_s2.ssd_gaussian),
                "fir_s2_bias, fir_s2_sens, fir_s2_snr and fir_s2_ssd_gaussian must be of same size.");
}

PnfTuning::PnfTuning(Config const& config)
    : en(config.getInt("pnf_en")),
      impact_y(read_impact(config, "pnf_impact_y")),
      impact_c(read_impact(config, "pnf_impact_c")),
      snp_snr_on(config.getFloat("pnf_snp_snr_on")),
      snp_snr_off(config.getFloat("pnf_snp_snr_off")),
      snp_hp_corr(config.getFloat("pnf_snp_hp_corr")),
      sigma_gain_luma_x(config.getFloatVector("pnf_sigma_gain_luma_x")),
      sigma_gain_luma_y(config.getFloatVector("pnf_sigma_gain_luma_y")),
      sigma_gain_snr_x(config.getFloatVector("pnf_sigma_gain_snr_x")),
      sigma_gain_snr_y(config.getFloatVector("pnf_sigma_gain_snr_y")),
      diff_sigma(read_diff_sigma(config, "pnf_diff_sigma")),
      fpn_factor(config.getFloat("pnf_fpn_factor")) {
    check_impact(impact_y, "pnf_impact_y");
    check_impact(impact_c, "pnf_impact_c");
    warn_unless(sigma_gain_luma_x.size() == kSigmaGainPoints && sigma_gain_luma_y.size() == kSigmaGainPoints,
                "pnf_sigma_gain_luma must be 9 elements.");
    warn_unless(sigma_gain_snr_x.size() == kSigmaGainPoints && sigma_gain_snr_y.size() == kSigmaGainPoints,
                "pnf_sigma_gain_snr must be 9 elements.");
    check_diff_sigma(diff_sigma, "pnf_diff_sigma");
}

BnfTuning::BnfTuning(Config const& config)
    : en(config.getInt("bnf_en")),
      impact_y(read_impact(config, "bnf_impact_y")),
      impact_c(read_impact(config, "bnf_impact_c")),
      tnf_sigma_factor(config.getFloat("bnf_tnf_sigma_factor")),
      diff_sigma(read_diff_sigma(config, "bnf_diff_sigma")),
      fpn_factor(config.getFloat("bnf_fpn_factor")) {
    check_impact(impact_y, "bnf_impact_y");
    check_impact(impact_c, "bnf_impact_c");
    check_diff_sigma(diff_sigma, "bnf_diff_sigma");
}

}  // namespace noise_filter
