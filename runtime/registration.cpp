#include <string>

#include "runtime/blocks/data_store.h"
#include "runtime/blocks/fifo.h"
#include "runtime/blocks/mux.h"
#include "runtime/registrars.h"
#include "types/exposure.h"
#include "types/noise.h"
#include "types/statistics.h"

// The order of registration is part of the library's interface.

namespace {

void register_routing_blocks(Vestra::IRegistry* registry) {
    registry->register_block<Mux<histogram>>("HistogramMux");
    registry->register_block<Mux<sensor_exposure>>("SensorExposureMux");
    registry->register_block<Mux<sensor_raw_properties>>("RawPropertiesMux");
    registry->register_block<Mux<block_stat>>("BlockStatisticsMux");
    registry->register_block<DeMux<histogram>>("HistogramDeMux");
    registry->register_block<Mux<af_grid>>("AFGridMux");
    registry->register_block<DeMux<block_stat>>("DeMuxBS");
    registry->register_block<Mux<std::string>>("RotationMux");
    registry->register_block<Mux<int>>("IntMux");
}

template <class T>
void register_store_retrieve(Vestra::IRegistry* registry, std::string const& prefix) {
    registry->register_block<DataStore<T>>(prefix + "Store");
    registry->register_block<DataRetrieve<T>>(prefix + "Retrieve");
    registry->register_block<DataStoreRetrieve<T>>(prefix + "StoreRetrieve");
}

void register_store_blocks(Vestra::IRegistry* registry) {
    register_store_retrieve<sensor_exposure>(registry, "SensorExposure");
    register_store_retrieve<sensor_raw_properties>(registry, "SensorRawProperties");
    register_store_retrieve<bool>(registry, "Bool");
    register_store_retrieve<int>(registry, "Int");
    register_store_retrieve<float>(registry, "Float");
    register_store_retrieve<snr_rgb>(registry, "SNR_RGB");
    register_store_retrieve<snr_raw>(registry, "SNR_RAW");
    register_store_retrieve<weber_curve>(registry, "WeberCurve");
}

void register_fifo(Vestra::IRegistry* registry, std::string const& prefix) {
    registry->register_block<FifoIn<int>>(prefix + "FifoIn");
    registry->register_block<FifoOut<int>>(prefix + "FifoOut");
}

void register_algorithm_blocks(Vestra::IRegistry* registry) {
    if (register_exposure_actuators) register_exposure_actuators(registry);
    if (register_ae_exp_curve_motion_comp) register_ae_exp_curve_motion_comp(registry);
    if (register_pause_ae) register_pause_ae(registry);
    if (register_ae_simple_analyzer) register_ae_simple_analyzer(registry);
    if (register_ae_smoother) register_ae_smoother(registry);
    if (register_af_register_config) register_af_register_config(registry);
    if (register_awb) register_awb(registry);
    if (register_bayer_merge) register_bayer_merge(registry);
    if (register_black_level) register_black_level(registry);
    if (register_ble) register_ble(registry);
    if (register_bs_merger) register_bs_merger(registry);
    if (register_ca_scaler) register_ca_scaler(registry);
    if (register_color_correction) register_color_correction(registry);
    if (register_dc_iris_control) register_dc_iris_control(registry);
    if (register_defog) register_defog(registry);
    if (register_demos) register_demos(registry);
    if (register_digital_gain) register_digital_gain(registry);
    if (register_dual_sensor_exposure_merge) register_dual_sensor_exposure_merge(registry);
    if (register_eis_exposure_compensation) register_eis_exposure_compensation(registry);
    if (register_ae_wdr_analyzer) register_ae_wdr_analyzer(registry);
    if (register_ae_exp_curve_builders) register_ae_exp_curve_builders(registry);
    if (register_exposure_factor) register_exposure_factor(registry);
    if (register_flat_field_correction) register_flat_field_correction(registry);
    if (register_gamma) register_gamma(registry);
    if (register_hist_calculations) register_hist_calculations(registry);
    if (register_mask2qtable) register_mask2qtable(registry);
    if (register_trakel_exposure_compensation) register_trakel_exposure_compensation(registry);
    if (register_trakel_post_process) register_trakel_post_process(registry);
    if (register_noise_filter) register_noise_filter(registry);
    if (register_piris_control) register_piris_control(registry);
    if (register_reg_merge) register_reg_merge(registry);
    if (register_mask_rotation) register_mask_rotation(registry);
    if (register_sensor_correction) register_sensor_correction(registry);
    if (register_sharpening) register_sharpening(registry);
    if (register_snr_at_median) register_snr_at_median(registry);
    if (register_snr_raw) register_snr_raw(registry);
    if (register_snr_curve_creators) register_snr_curve_creators(registry);
    if (register_stitch_wb) register_stitch_wb(registry);
    if (register_stitch_wb_analyzer) register_stitch_wb_analyzer(registry);
    if (register_thermal_gamma) register_thermal_gamma(registry);
    if (register_thermal_tone_mapping) register_thermal_tone_mapping(registry);
    if (register_visual_tone_mapping) register_visual_tone_mapping(registry);
    if (register_vpp_ctrl) register_vpp_ctrl(registry);
    if (register_white_balance) register_white_balance(registry);
    if (register_weber) register_weber(registry);
    if (register_pxu1_fisheye_wmap_redraw) register_pxu1_fisheye_wmap_redraw(registry);
    if (register_window_handlers) register_window_handlers(registry);
}

}  // namespace

int lib_register_cpp(Vestra::IRegistry* registry) {
    register_routing_blocks(registry);
    register_store_blocks(registry);
    register_fifo(registry, "Int");
    register_algorithm_blocks(registry);
    return 0;
}
