/*
 * Fills a registry with block types, each under a string name. The entry point lib_register_cpp
 * runs four helpers in a fixed sequence: routing blocks, stores, the integer FIFO pair, then the
 * registrars of the algorithm sources. The first three instantiate class templates here, one block
 * type for each payload type, while the last only forwards the registry. No state is kept between
 * calls; everything goes into the registry that the caller passes.
 */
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

// The names follow no single scheme, so they can't be worked out from the payload type:
// DeMux<block_stat> is "DeMuxBS", while its counterpart is "BlockStatisticsMux". Look a name up
// here before using it.
void register_routing_blocks(Vestra::IRegistry* registry) {
    registry->register_block<Mux<histogram>>("HistogramMux");
    registry->register_block<Mux<sensor_exposure>>("SensorExposureMux");
    registry->register_block<Mux<sensor_raw_properties>>("RawPropertiesMux");
    registry->register_block<Mux<block_stat>>("BlockStatisticsMux");
    registry->register_block<DeMux<histogram>>("HistogramDeMux");
    registry->register_block<Mux<af_grid>>("AFGridMux");
    registry->register_block<DeMux<block_stat>>("DeMuxBS");
    // Named for its use rather than its payload, which is a string, so it does not accept what
    // "IntMux" carries.
    registry->register_block<Mux<std::string>>("RotationMux");
    registry->register_block<Mux<int>>("IntMux");
}

// Builds three names from one prefix, so that the blocks of one payload type stay recognisable as
// a set: "Bool" gives BoolStore, BoolRetrieve and BoolStoreRetrieve.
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

// The prefix shapes only the names. Both ends carry int whatever it says, so another element type
// needs a template parameter as well as a new prefix.
void register_fifo(Vestra::IRegistry* registry, std::string const& prefix) {
    registry->register_block<FifoIn<int>>(prefix + "FifoIn");
    registry->register_block<FifoOut<int>>(prefix + "FifoOut");
}

// Calls each declared registrar once. The sequence is neither alphabetical nor grouped by topic,
// and sorting it would change the order of registration.
void register_algorithm_blocks(Vestra::IRegistry* registry) {
    register_exposure_actuators(registry);
    register_ae_exp_curve_motion_comp(registry);
    register_pause_ae(registry);
    register_ae_simple_analyzer(registry);
    register_ae_smoother(registry);
    register_af_register_config(registry);
    register_awb(registry);
    register_bayer_merge(registry);
    register_black_level(registry);
    register_ble(registry);
    register_bs_merger(registry);
    register_ca_scaler(registry);
    register_color_correction(registry);
    register_dc_iris_control(registry);
    register_defog(registry);
    register_demos(registry);
    register_digital_gain(registry);
    register_dual_sensor_exposure_merge(registry);
    register_eis_exposure_compensation(registry);
    register_ae_wdr_analyzer(registry);
    register_ae_exp_curve_builders(registry);
    register_exposure_factor(registry);
    register_flat_field_correction(registry);
    register_gamma(registry);
    register_hist_calculations(registry);
    register_mask2qtable(registry);
    register_trakel_exposure_compensation(registry);
    register_trakel_post_process(registry);
    register_noise_filter(registry);
    register_piris_control(registry);
    register_reg_merge(registry);
    register_mask_rotation(registry);
    register_sensor_correction(registry);
    register_sharpening(registry);
    register_snr_at_median(registry);
    register_snr_raw(registry);
    register_snr_curve_creators(registry);
    register_stitch_wb(registry);
    register_stitch_wb_analyzer(registry);
    register_thermal_gamma(registry);
    register_thermal_tone_mapping(registry);
    register_visual_tone_mapping(registry);
    register_vpp_ctrl(registry);
    register_white_balance(registry);
    register_weber(registry);
    register_pxu1_fisheye_wmap_redraw(registry);
    register_window_handlers(registry);
}

}  // namespace

// The helpers return nothing, so the result is 0 whenever this returns at all.
int lib_register_cpp(Vestra::IRegistry* registry) {
    register_routing_blocks(registry);
    register_store_blocks(registry);
    register_fifo(registry, "Int");
    register_algorithm_blocks(registry);
    return 0;
}
