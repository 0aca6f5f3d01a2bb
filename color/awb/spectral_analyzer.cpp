#include "color/awb/spectral_analyzer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "color/awb/stat_files.h"
#include "runtime/logging.h"
#include "runtime/noise/noise_model.h"

namespace {

constexpr float kGreyShare = kChromaScale / 3;
constexpr double kFullIntensity = 2047;

/// Sums over the cells whose colour lies on the weight map.
struct CellSums {
    double plain_r = 0;
    double plain_b = 0;
    double pixels = 0;
    double weight = 0;
    double weighted_r = 0;
    double weighted_b = 0;
    double weighted_intensity = 0;
};

/// `window` is null or has a weight for each of the cells.
CellSums sum_cells(block_stat const& stats, std::size_t cells, weight_map const* window, ChromaWeightMap const& map) {
    CellSums sums;
    for (std::size_t i = 0; i < cells; ++i) {
        stat_cell const cell = stats.cell(i);
        auto const plausibility = map.at({static_cast<float>(cell.red), static_cast<float>(cell.blue)});
        if (!plausibility) continue;

        double const pixels = static_cast<double>(cell.pixel_count) * (window ? window->weights[i] : 1);
        double const weight = pixels * *plausibility;
        sums.plain_r += cell.red;
        sums.plain_b += cell.blue;
        sums.pixels += pixels;
        sums.weight += weight;
        sums.weighted_r += weight * cell.red;
        sums.weighted_b += weight * cell.blue;
        sums.weighted_intensity += weight * cell.intensity;
    }
    return sums;
}

float quotient(double sum, double count) { return static_cast<float>(sum / count); }

ChromaWeightMap build_weight_map(LightSourceSet const& lights, float step) {
    static LogThrottle grey_world;
    if (lights.size() == 0 && grey_world.due()) {
        Vestra::ilog(2) << "No light sources specified, will run in \"grayworld\" mode." << std::endl;
    }
    return {lights, step};
}

}  // namespace

std::size_t analysable_cells(block_stat const& stats) {
    std::uint64_t const in_grid = std::uint64_t{stats.grid.width} * stats.grid.height;
    return std::min(saturate_cast<std::size_t>(in_grid), stats.cell_count());
}

SpectralAnalyzer::AnalysisTuning::AnalysisTuning(Vestra::BlockConfiguration const& config)
    : grid_step(config.getFloat("wmap_delta")),
      noise_compensation_factor(config.getFloat("noise_compensation_factor")),
      max_runs_per_second(config.getFloat("max_runs_per_second")),
      write_files(config.getInt("wb_stat_to_file") != 0),
      average_weights(config.getFloatVector("average_weight_map")),
      half_times(config.getFloatVector("half_time_map")) {
    if (!is_finite_positive(grid_step)) throw std::invalid_argument("AWB: wmap_delta must be positive and finite!");
}

void SpectralAnalyzer::configure_analysis(AnalysisTuning tuning, LightSourceSet lights) {
    map_ = build_weight_map(lights, tuning.grid_step);
    lights_ = std::move(lights);
    tuning_ = std::move(tuning);
    timer_ = AlgoHelpers::TimestampTimer(tuning_.max_runs_per_second);
}

void SpectralAnalyzer::activate(LightSourceSet lights) {
    map_ = build_weight_map(lights, tuning_.grid_step);
    lights_ = std::move(lights);
}

bool SpectralAnalyzer::process() {
    frame_timestamp const* frame = fresh(frame_time_in_);
    block_stat const* stats = fresh(stat_in_);
    if (!frame || !stats || !tick(timer_, *frame)) return true;
    stat_in_->reset(true);

    static LogThrottle empty_statistics;
    if (stats->words.span().empty() && empty_statistics.due()) {
        Vestra::ilog(2) << "Block statistics empty, size: " << stats->words.count << std::endl;
    }

    accumulate_block_stats(*stats);
    if (tuning_.write_files) write_files(stats->grid);
    first_analysis_ = false;  // even if no cell counted
    return true;
}

void SpectralAnalyzer::accumulate_block_stats(block_stat const& stats) {
    std::size_t const cells = analysable_cells(stats);
    weight_map const* window = window_in_->data();
    // A window with too few weights was drawn for another grid.
    if (cells == 0 || (window && window->weights.size() < cells)) return;

    CellSums const sums = sum_cells(stats, cells, window, map_);
    auto const all_cells = static_cast<double>(cells);
    grey_world_ = {quotient(sums.plain_r, all_cells), quotient(sums.plain_b, all_cells)};
    if (!(sums.weight > 0)) return;

    Chromaticity const mean{quotient(sums.weighted_r, sums.weight), quotient(sums.weighted_b, sums.weight)};
    float const push = noise_compensation(quotient(sums.weighted_intensity, sums.weight * kFullIntensity));
    smooth_toward({mean.r + (mean.r - kGreyShare) * push, mean.b + (mean.b - kGreyShare) * push},
                  quotient(sums.weight, sums.pixels));
}

/// Noise pales the measured colours. This is the share by which to push them away from grey again.
float SpectralAnalyzer::noise_compensation(float level) const {
    constexpr float kLowestLevel = 0.000001f;
    level = AlgoHelpers::clipf(level, 0, 1);
    float const push = tuning_.noise_compensation_factor * relative_noise_sigma(level) / std::max(level, kLowestLevel);
    return std::isfinite(push) ? push : 0;
}

/// The level and the result are fractions of the range from black to white.
float SpectralAnalyzer::relative_noise_sigma(float level) const {
    sensor_raw_properties const* sensor = sensor_in_->data();
    if (!sensor) return 0;

    noise_data const record{.conversion_factor = sensor->conversion_factor,
                            .read_noise = sensor->read_noise,
                            .black_level = sensor->black_level};
    float const range = static_cast<float>(sensor->white_level) - sensor->black_level;
    return temporal_noise_sigma(sensor->black_level + range * level, record) / range;
}

void SpectralAnalyzer::smooth_toward(Chromaticity measured, float average_weight) {
    double const alpha =
        timer_.get_alpha(AlgoHelpers::interp(average_weight, tuning_.average_weights, tuning_.half_times));
    if (!(alpha > 0)) return;

    // Unlike `low_pass`, in double precision.
    auto const blend = [alpha](float state, float input) {
        return static_cast<float>(alpha * input + (1 - alpha) * state);
    };
    Chromaticity const next =
        first_analysis_ ? measured : Chromaticity{blend(smoothed_.r, measured.r), blend(smoothed_.b, measured.b)};
    // Every mode makes gains of the estimate. A colour that gives none is no estimate, as a frame without one is not.
    if (neutralises_finitely(next)) smoothed_ = next;
}

void SpectralAnalyzer::write_files(stat_grid const& grid) {
    write_stat_file(wb_stat_path(get_name(), "_stat"), {smoothed_, grey_world_, grid, lights_.name, map_});
    if (lights_.name == last_written_set_) return;
    write_names_file(wb_stat_path(get_name(), "_names"), lights_);
    last_written_set_ = lights_.name;
}
