#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "color/stitch/seam_geometry.h"
#include "runtime/logging.h"
#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/picture.h"
#include "vestra/debug_data.h"

namespace {

/// Red, green and blue.
using Rgb = std::array<float, 3>;

constexpr Rgb kUnity{1, 1, 1};
constexpr float kChromaScale = 512;  ///< the three chromaticities of a cell sum to this

/// A cell's colour as its chromaticities, or weighted by its intensity.
Rgb colour_of(stat_cell const& cell, bool weigh_by_intensity) {
    auto const red = static_cast<float>(cell.red);
    auto const blue = static_cast<float>(cell.blue);
    Rgb colour{red, kChromaScale - red - blue, blue};
    if (weigh_by_intensity) {
        for (float& channel : colour) channel *= static_cast<float>(cell.intensity);
    }
    return colour;
}

/// The cell whose first word has this index, if the data holds all of it.
std::optional<stat_cell> cell_at(block_stat const& stat, std::uint32_t word_index) {
    std::size_t const cell = word_index / block_stat::kWordsPerCell;
    if (cell >= stat.cell_count()) return std::nullopt;
    return stat.cell(cell);
}

/// The smallest and the largest of all gains.
struct GainRange {
    explicit GainRange(std::span<Rgb const> gains) {
        for (Rgb const& sensor : gains) {
            lo = std::min({lo, sensor[0], sensor[1], sensor[2]});
            hi = std::max({hi, sensor[0], sensor[1], sensor[2]});
        }
    }

    float spread() const { return hi / lo; }

    float lo = kInfinity;
    float hi = -kInfinity;
};

/// The smallest gain becomes 1, or `low` where the spread needs it; a spread beyond `high / low` is compressed
/// linearly into `low` .. `high`.
void normalise(std::vector<Rgb>& gains, GainRange const& range, float low, float high) {
    float const spread = range.spread();
    for (Rgb& sensor : gains) {
        for (float& g : sensor) {
            if (spread <= high) {
                g = g / range.lo;
            } else if (spread * low <= high) {
                g = g * low / range.lo;
            } else {
                g = low + (g * low / range.lo - low) * (high - low) / (spread * low - low);
            }
        }
    }
}

/// Matches the colours of stitched sensors at their seams: every sensor gets gains that bring it to the colours of
/// sensor 0, smoothed over time and kept within a spread, times the overall white balance.
class StitchWBAnalyzer final : public Vestra::Block {
public:
    StitchWBAnalyzer(std::string name, Vestra::BlockConfiguration const& config) : Block(std::move(name), config) {
        debug_data().register_block(*this, config, {});
        configure(config);
        for (std::int32_t i = 0; i < tuning_.nbr_sensors; ++i) {
            outputs_.push_back(make_outport<awb_gains>(*this, "s" + std::to_string(i) + "_gains_out"));
        }
    }

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override {
        configure(config);
    }

    bool process() override {
        frame_timestamp const* frame = fresh(frame_time_in_);
        if (!frame || !tick(timer_, *frame)) return true;
        block_stat const* stat = data_of(bs_in_);
        trfm_coord_stat const* coords = data_of(coords_in_);
        if (!stat || !coords || !has_every_sensor(*coords)) return true;

        bs_in_->reset(true);
        std::span<sensor_outline const> const outlines = coords->span();
        if (borders_.seam_coords_changed(outlines)) {
            borders_.make_simple_border_estimate(outlines, stat->grid, tuning_.seam_offsets, tuning_.quillon_workaround,
                                                 get_name());
            borders_.store_seam_coords(outlines);
        }

        if (borders_.bail_out()) {
            Vestra::ilog(3) << "Stitch WB: bailing out" << std::endl;
            gains_.assign(gains_.size(), kUnity);
        } else {
            estimate_gains(*stat);
        }

        awb_gains const overall = awb_gains_in_->data() ? *awb_gains_in_->data() : kUnityGains;
        // Gains that are not finite would reach the registers as code 0: a black channel.
        if (!std::isfinite(overall.r) || !std::isfinite(overall.g) || !std::isfinite(overall.b)) return true;
        for (std::size_t i = 0; i < gains_.size(); ++i) {
            outputs_[i]->publish({gains_[i][0] * overall.r, gains_[i][1] * overall.g, gains_[i][2] * overall.b});
        }
        return true;
    }

private:
    struct Tuning {
        Tuning() = default;
        explicit Tuning(Vestra::BlockConfiguration const& config);

        float min_gain_factor = 1;  ///< at most 1
        float max_gain_factor = 1;  ///< at least `min_gain_factor`
        float max_channel_delta = 0;
        std::int32_t min_no_of_pixel_data = 0;  ///< per side of a seam; not negative
        float max_runs_per_second = kInfinity;
        bool match_intensity = false;
        float alpha = 1;  ///< weight of a new estimate
        bool quillon_workaround = false;
        std::int32_t nbr_sensors = 1;
        std::vector<std::int32_t> seam_offsets;  ///< pixels across an edge, per sample point; two at least
    };

    /// The debug names of one seam, made once.
    struct SeamNames {
        explicit SeamNames(std::string const& seam);

        std::string delta_max, delta_avg, blocks_used, pixels_used, div_r, div_g, div_b, gains;
    };

    /// The mean colours of the two sides of a seam.
    struct SeamAverages {
        Rgb left;
        Rgb right;
    };

    void configure(Vestra::BlockConfiguration const& config) {
        Tuning tuning(config);
        auto const sensors = static_cast<std::size_t>(tuning.nbr_sensors);
        if (!outputs_.empty() && sensors > outputs_.size()) {
            throw std::invalid_argument("Stitch WB: nbr_sensors cannot exceed the " + std::to_string(outputs_.size()) +
                                        " sensors of construction");
        }

        std::vector<SeamNames> names;
        for (std::size_t i = 0; i + 1 < sensors; ++i) names.emplace_back(get_name() + "_border" + std::to_string(i));
        borders_.resize(sensors);
        gains_.assign(sensors, kUnity);
        seam_names_ = std::move(names);
        timer_ = AlgoHelpers::TimestampTimer(tuning.max_runs_per_second);
        tuning_ = std::move(tuning);
    }

    bool has_every_sensor(trfm_coord_stat const& coords) const {
        if (coords.span().size() == gains_.size()) return true;
        static LogThrottle throttle;
        if (throttle.due()) {
            Vestra::ilog(2) << "Stitch WB: sensor corners for " << coords.span().size() << " sensors, expected "
                            << gains_.size() << std::endl;
        }
        return false;
    }

    SeamAverages border_statistics(block_stat const& stat, SeamBorders::Seam const& seam, SeamNames const& names) {
        Rgb left_sum{};
        Rgb right_sum{};
        std::uint64_t left_pixels = 0;
        std::uint64_t right_pixels = 0;
        int compared = 0;
        float delta_max = 0;

        std::size_t const pairs = std::min(seam.left.size(), seam.right.size());
        for (std::size_t m = 0; m < pairs; ++m) {
            // A cell without light, or beyond the data, has no colour to compare.
            std::optional<stat_cell> const left = cell_at(stat, seam.left[m]);
            if (!left || left->intensity == 0) continue;
            std::optional<stat_cell> const right = cell_at(stat, seam.right[m]);
            if (!right || right->intensity == 0) continue;

            Rgb const left_colour = colour_of(*left, tuning_.match_intensity);
            Rgb const right_colour = colour_of(*right, tuning_.match_intensity);
            float delta = 0;
            for (std::size_t c = 0; c < 3; ++c) delta += std::abs(left_colour[c] - right_colour[c]);
            ++compared;
            delta_max = std::max(delta_max, delta);
            if (!(delta <= tuning_.max_channel_delta)) continue;

            for (std::size_t c = 0; c < 3; ++c) {
                left_sum[c] += left_colour[c];
                right_sum[c] += right_colour[c];
            }
            left_pixels += left->pixel_count;
            right_pixels += right->pixel_count;
        }

        float delta_avg = 0;
        for (std::size_t c = 0; c < 3; ++c) delta_avg += std::abs(left_sum[c] - right_sum[c]);
        if (compared != 0) delta_avg /= static_cast<float>(compared);
        debug_pixels_ = {saturate_cast<int>(left_pixels), saturate_cast<int>(right_pixels)};
        debug_data().set(names.delta_max, delta_max);
        debug_data().set(names.delta_avg, delta_avg);
        debug_data().set(names.blocks_used, compared);
        debug_data().set(names.pixels_used, debug_pixels_);

        // A side without pixels has no mean; it counts as too few.
        auto const needed = static_cast<std::uint64_t>(std::max(tuning_.min_no_of_pixel_data, 1));
        if (std::min(left_pixels, right_pixels) < needed) return {kUnity, kUnity};
        SeamAverages averages{};
        for (std::size_t c = 0; c < 3; ++c) {
            averages.left[c] = left_sum[c] / static_cast<float>(left_pixels);
            averages.right[c] = right_sum[c] / static_cast<float>(right_pixels);
        }
        return averages;
    }

    void estimate_gains(block_stat const& stat) {
        // Each seam's ratios bring its right side to the colours of its left; chained, they bring every sensor to
        // the colours of sensor 0.
        targets_.assign(gains_.size(), kUnity);
        std::span<SeamBorders::Seam const> const seams = borders_.seams();
        for (std::size_t i = 0; i + 1 < targets_.size(); ++i) {
            SeamAverages const averages = border_statistics(stat, seams[i], seam_names_[i]);
            Rgb& ratio = targets_[i + 1];
            for (std::size_t c = 0; c < 3; ++c) {
                bool const usable = averages.left[c] > 0 && averages.right[c] > 0;
                ratio[c] = usable ? averages.left[c] / averages.right[c] : 1;
            }
            debug_data().set(seam_names_[i].div_r, ratio[0]);
            debug_data().set(seam_names_[i].div_g, ratio[1]);
            debug_data().set(seam_names_[i].div_b, ratio[2]);
        }
        for (std::size_t s = 1; s < targets_.size(); ++s) {
            for (std::size_t c = 0; c < 3; ++c) targets_[s][c] *= targets_[s - 1][c];
        }

        // Filtered into the targets' storage, so that the gains keep their value if the result is not finite.
        for (std::size_t s = 0; s < targets_.size(); ++s) {
            for (std::size_t c = 0; c < 3; ++c) targets_[s][c] = low_pass(gains_[s][c], targets_[s][c], tuning_.alpha);
        }
        GainRange const range(targets_);
        debug_data().set(max_gain_needed_name_, range.spread());
        normalise(targets_, range, tuning_.min_gain_factor, tuning_.max_gain_factor);
        if (std::ranges::all_of(targets_, [](Rgb const& sensor) { return all_finite(sensor); })) {
            std::swap(gains_, targets_);
        }

        for (std::size_t i = 0; i < seam_names_.size(); ++i) {
            debug_gains_.assign(gains_[i + 1].begin(), gains_[i + 1].end());
            debug_data().set(seam_names_[i].gains, debug_gains_);
        }
    }

    Vestra::InPort<block_stat>* bs_in_ = make_inport<block_stat>(*this, "bs_in", true);
    Vestra::InPort<awb_gains>* awb_gains_in_ = make_inport<awb_gains>(*this, "awb_gains_in", true);
    Vestra::InPort<trfm_coord_stat>* coords_in_ = make_inport<trfm_coord_stat>(*this, "trfm_coord_stat_in", true);
    Vestra::InPort<frame_timestamp>* frame_time_in_ = make_inport<frame_timestamp>(*this, "frame_time_in", true);
    std::vector<Vestra::OutPort<awb_gains>*> outputs_;  ///< one per sensor of construction

    Tuning tuning_;
    SeamBorders borders_;
    std::vector<SeamNames> seam_names_;
    std::string const max_gain_needed_name_ = get_name() + "_max_gain_needed";
    std::vector<Rgb> gains_;                                  ///< per sensor, normalised; the filter's state
    std::vector<int> debug_pixels_ = std::vector<int>(2);     ///< storage of a debug value
    std::vector<float> debug_gains_ = std::vector<float>(3);  ///< storage of a debug value
    std::vector<Rgb> targets_;                                ///< per sensor, this run's
    AlgoHelpers::TimestampTimer timer_{kInfinity};
};

StitchWBAnalyzer::Tuning::Tuning(Vestra::BlockConfiguration const& config)
    : min_gain_factor(std::min(config.getFloat("min_gain_factor"), 1.0f)),
      max_gain_factor(std::max(config.getFloat("max_gain_factor"), min_gain_factor)),
      max_channel_delta(config.getFloat("max_channel_delta")),
      min_no_of_pixel_data(std::max(config.getInt("min_no_of_pixel_data"), 0)),
      max_runs_per_second(config.getFloat("max_runs_per_second")),
      match_intensity(config.getBool("match_intensity")),
      alpha(config.getFloat("alpha")),
      quillon_workaround(config.getBool("quillon_workaround")),
      nbr_sensors(config.getInt("nbr_sensors")),
      seam_offsets(config.getIntVector("seam_offsets")) {
    if (seam_offsets.size() < 2) throw std::runtime_error("Stich WB misconfiguration of seam_offsets");
    if (nbr_sensors < 1) throw std::length_error("Stitch WB: nbr_sensors must be at least 1");
}

StitchWBAnalyzer::SeamNames::SeamNames(std::string const& seam)
    : delta_max(seam + "_delta_max"),
      delta_avg(seam + "_delta_avg"),
      blocks_used(seam + "_no_of_blocks_used"),
      pixels_used(seam + "_no_of_pixels_used"),
      div_r(seam + "_div_r"),
      div_g(seam + "_div_g"),
      div_b(seam + "_div_b"),
      gains(seam + "_gains") {}

}  // namespace

void register_stitch_wb_analyzer(Vestra::IRegistry* registry) {
    registry->register_block<StitchWBAnalyzer>("StitchWBAnalyzer");
}
