#pragma once

#include <vector>

#include "runtime/register_list.h"
#include "types/noise.h"
#include "vestra/configuration.h"

/// The settings of the hardware's automatic defect correction and of its crosstalk correction.
struct SensorCorrectionSettings {
    explicit SensorCorrectionSettings(Vestra::BlockConfiguration const& config);

    int en_auto_dpc;  ///< 0 or 1
    int en_xtalk;     ///< 0 or 1
    float xtalk_noise_bias;
    int xtalk_reldiff_thr;  ///< both thresholds are sent without a limit to their fields
    int xtalk_absdiff_thr;
    int snp_switch_level;  ///< dB at the median, below which the salt-and-pepper switch is set
};

/// Room for the crosstalk noise model, kept from run to run so that a run allocates nothing.
struct XtalkModel {
    std::vector<float> knots;
    std::vector<float> levels;  ///< of the noise at each knot
};

/// Appends the program of both corrections. The crosstalk noise model is left out when `noise` is null or its green
/// curve has no peak.
void add_sensor_correction_registers(RegisterList& registers, SensorCorrectionSettings const& settings,
                                     snr_rgb const* noise, float snr_at_median, XtalkModel& model);
