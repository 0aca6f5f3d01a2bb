#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "color/awb/chroma_weight_map.h"
#include "color/awb/light_sources.h"
#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "types/noise.h"
#include "types/statistics.h"

/// The measuring half of automatic white balance. It estimates the light's colour as the mean colour of the
/// statistics cells, each weighted by how much it looks like grey under an expected light, and smooths that over time.
class SpectralAnalyzer : public Vestra::Block {
public:
    /// Analyses the pending statistics, if a frame has come and the rate limit allows.
    bool process() override;

protected:
    struct AnalysisTuning {
        AnalysisTuning() = default;
        explicit AnalysisTuning(Vestra::BlockConfiguration const& config);

        float grid_step = 128;  ///< of the weight map, on the scale of 1
        float noise_compensation_factor = 0;
        float max_runs_per_second = kInfinity;
        bool write_files = false;
        std::vector<float> average_weights;  ///< how well the scene matches the lights
        std::vector<float> half_times;       ///< seconds, for each of those
    };

    using Block::Block;

    /// The gains for a chromaticity on `kChromaScale`.
    virtual awb_gains coords_to_gains(Chromaticity chroma) const { return neutralising_gains(chroma); }

    /// These two change nothing if they throw. Neither resets the smoothed chromaticity.
    void configure_analysis(AnalysisTuning tuning, LightSourceSet lights);
    void activate(LightSourceSet lights);

    LightSourceSet const& active_lights() const { return lights_; }
    Vestra::InPort<block_stat> const* stat_in() const { return stat_in_; }

    /// The light's colour, on `kChromaScale`.
    Chromaticity smoothed() const { return smoothed_; }
    void set_smoothed(Chromaticity chroma) { smoothed_ = chroma; }

private:
    void accumulate_block_stats(block_stat const& stats);
    float noise_compensation(float level) const;
    float relative_noise_sigma(float level) const;
    void smooth_toward(Chromaticity measured, float average_weight);
    void write_files(stat_grid const& grid);

    Vestra::InPort<block_stat>* stat_in_ = make_inport<block_stat>(*this, "stat_in", false);
    Vestra::InPort<weight_map>* window_in_ = make_inport<weight_map>(*this, "block_stat_w_map", true);
    Vestra::InPort<sensor_raw_properties>* sensor_in_ =
        make_inport<sensor_raw_properties>(*this, "sensor_raw_properties", true);
    Vestra::InPort<frame_timestamp>* frame_time_in_ = make_inport<frame_timestamp>(*this, "frame_time_in", true);

    AnalysisTuning tuning_;
    AlgoHelpers::TimestampTimer timer_{kInfinity};
    LightSourceSet lights_;
    ChromaWeightMap map_;  ///< of `lights_`

    Chromaticity smoothed_{171, 171};
    bool first_analysis_ = true;
    Chromaticity grey_world_;  ///< the unweighted mean, only for the statistics file
    std::string last_written_set_ = "unknown";
};

/// The cells that both the grid and the array of the statistics have.
std::size_t analysable_cells(block_stat const& stats);
