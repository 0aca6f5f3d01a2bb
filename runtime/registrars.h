/*
 * Declares free functions with one shared signature: each takes the registry as a raw pointer and
 * returns nothing. lib_register_cpp reaches them through register_algorithm_blocks, after the
 * routing, store and FIFO blocks are entered. The declarations are sorted by name, which has no
 * effect at run time; the sequence of calls in runtime/registration.cpp is what counts. A new
 * registrar therefore needs both a declaration here and a call there, since without the call it
 * compiles but its block types are never entered.
 */
#pragma once

#include "vestra/registry.h"

// Each registrar enters the block types of one source file.

void register_ae_exp_curve_builders(Vestra::IRegistry* registry);
void register_ae_exp_curve_motion_comp(Vestra::IRegistry* registry);
void register_ae_simple_analyzer(Vestra::IRegistry* registry);
void register_ae_smoother(Vestra::IRegistry* registry);
// Called well after the other analyzer of this group: it follows the EIS compensation and comes
// directly before the curve builders.
void register_ae_wdr_analyzer(Vestra::IRegistry* registry);
void register_af_register_config(Vestra::IRegistry* registry);
void register_awb(Vestra::IRegistry* registry);
void register_bayer_merge(Vestra::IRegistry* registry);
void register_black_level(Vestra::IRegistry* registry);
void register_ble(Vestra::IRegistry* registry);
void register_bs_merger(Vestra::IRegistry* registry);
void register_ca_scaler(Vestra::IRegistry* registry);
void register_color_correction(Vestra::IRegistry* registry);
void register_dc_iris_control(Vestra::IRegistry* registry);
void register_defog(Vestra::IRegistry* registry);
void register_demos(Vestra::IRegistry* registry);
void register_digital_gain(Vestra::IRegistry* registry);
void register_dual_sensor_exposure_merge(Vestra::IRegistry* registry);
void register_eis_exposure_compensation(Vestra::IRegistry* registry);
void register_exposure_actuators(Vestra::IRegistry* registry);
void register_exposure_factor(Vestra::IRegistry* registry);
void register_flat_field_correction(Vestra::IRegistry* registry);
void register_gamma(Vestra::IRegistry* registry);
void register_hist_calculations(Vestra::IRegistry* registry);
void register_mask2qtable(Vestra::IRegistry* registry);
void register_mask_rotation(Vestra::IRegistry* registry);
void register_noise_filter(Vestra::IRegistry* registry);
void register_pause_ae(Vestra::IRegistry* registry);
void register_piris_control(Vestra::IRegistry* registry);
// Called next to last, with only the window handlers after it.
void register_pxu1_fisheye_wmap_redraw(Vestra::IRegistry* registry);
void register_reg_merge(Vestra::IRegistry* registry);
void register_sensor_correction(Vestra::IRegistry* registry);
void register_sharpening(Vestra::IRegistry* registry);
void register_snr_at_median(Vestra::IRegistry* registry);
void register_snr_curve_creators(Vestra::IRegistry* registry);
void register_snr_raw(Vestra::IRegistry* registry);
void register_stitch_wb(Vestra::IRegistry* registry);
void register_stitch_wb_analyzer(Vestra::IRegistry* registry);
void register_thermal_gamma(Vestra::IRegistry* registry);
void register_thermal_tone_mapping(Vestra::IRegistry* registry);
void register_trakel_exposure_compensation(Vestra::IRegistry* registry);
void register_trakel_post_process(Vestra::IRegistry* registry);
void register_visual_tone_mapping(Vestra::IRegistry* registry);
void register_vpp_ctrl(Vestra::IRegistry* registry);
void register_weber(Vestra::IRegistry* registry);
// Separate from register_awb: both are called, register_awb near the start of the sequence and
// this one near its end.
void register_white_balance(Vestra::IRegistry* registry);
void register_window_handlers(Vestra::IRegistry* registry);
