#include "host/sensor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "runtime/numeric.h"

namespace Pxud {
namespace {

constexpr std::size_t kBins = 2048;
constexpr stat_grid kGrid{32, 18, 30, {0, 0, 1920, 1080}};
constexpr std::size_t kCells = std::size_t{kGrid.width} * kGrid.height;
constexpr std::size_t kPatchesPerCell = 16;
constexpr std::size_t kPatches = kCells * kPatchesPerCell;
constexpr std::uint32_t kPixelsPerPatch = std::uint32_t{60 * 60} / kPatchesPerCell;

/// The chart's median level, as a fraction of white, per second of exposure at gain 1 in a light of 0 stops.
constexpr float kSensitivity = 0.12f * 120;

/// The chart reaches this many stops to each side of its median, and thins out toward both ends.
constexpr float kChartStops = 4;

constexpr sensor_raw_properties kAtUnityGain{
    .conversion_factor = 2.5f, .read_noise = 2, .white_level = 4095, .prnu = 0.002f, .dsnu = 0.5f, .black_level = 64};

/// The brightness of every patch relative to the median, ascending. Each cell is a run of neighbours in this order.
std::vector<float> const& chart() {
    static std::vector<float> const patches = [] {
        std::vector<float> brightness(kPatches);
        for (std::size_t i = 0; i < kPatches; ++i) {
            float const rank = (static_cast<float>(i) + 0.5f) / kPatches;
            float const distance = 1 - std::sqrt(2 * std::min(rank, 1 - rank));
            brightness[i] = std::exp2(std::copysign(kChartStops * distance, rank - 0.5f));
        }
        return brightness;
    }();
    return patches;
}

struct Colour {
    float red, green, blue;
};

/// Half of the cells are grey; the tints of the others cancel.
Colour surface_colour(std::size_t cell) {
    constexpr std::array<Colour, 4> kTints{{{1.2f, 1, 0.8f}, {0.8f, 1, 1.2f}, {0.9f, 1.2f, 0.9f}, {1.1f, 0.8f, 1.1f}}};
    return cell % 2 == 0 ? Colour{1, 1, 1} : kTints.at(cell / 2 % kTints.size());
}

/// The level of a median patch, as a fraction of white.
float scale_of(sensor_exposure const& exposure, float light) { return kSensitivity * exposure.exposure() * light; }

void count_patch(std::vector<std::uint32_t>& bins, float position) {
    bins[std::min(saturate_cast<std::size_t>(position), kBins - 1)] += kPixelsPerPatch;
}

/// Pixels that clip in any colour are left out.
stat_cell measure_cell(std::size_t cell, float scale, Lighting const& lighting) {
    Colour const surface = surface_colour(cell);
    Colour const seen{surface.red * lighting.red, surface.green * (1 - lighting.red - lighting.blue),
                      surface.blue * lighting.blue};
    float const total = seen.red + seen.green + seen.blue;
    float const strongest = 3 * std::max({seen.red, seen.green, seen.blue}) / total;

    float sum = 0;
    std::uint32_t patches = 0;
    for (float brightness : std::span(chart()).subspan(cell * kPatchesPerCell, kPatchesPerCell)) {
        if (brightness * scale * strongest >= 1) break;
        sum += brightness * scale;
        ++patches;
    }
    if (patches == 0) return {};
    return {round_cast<std::uint32_t>(2047 * sum / static_cast<float>(patches)),
            round_cast<std::uint32_t>(512 * seen.red / total), round_cast<std::uint32_t>(512 * seen.blue / total),
            patches * kPixelsPerPatch};
}

/// The raw levels above black that one exposure delivers.
constexpr float kRawRange = static_cast<float>(kAtUnityGain.white_level) - kAtUnityGain.black_level;

}  // namespace

Sensor::Sensor() : Block("sensor", {}), curve_{{0, kRawRange}, {0, 2047}} {}

Sensor::Readout::Readout(Block& sensor, std::string const& prefix)
    : exposure_out(make_outport<sensor_exposure>(sensor, prefix + "exposure")),
      raw_properties_out(make_outport<sensor_raw_properties>(sensor, prefix + "raw_properties")),
      histogram_out(make_outport<histogram>(sensor, prefix + "histogram")) {}

void Sensor::Readout::publish(sensor_exposure const& applied, float light) {
    exposure_out->publish(applied);

    sensor_raw_properties properties = kAtUnityGain;
    properties.conversion_factor /= applied.gain;
    raw_properties_out->publish(properties);

    bins.assign(kBins, 0);
    float const bins_per_brightness = scale_of(applied, light) * kBins;
    for (float brightness : chart()) count_patch(bins, brightness * bins_per_brightness);
    histogram_out->publish({CountedArray<std::uint32_t>::of(bins)});
}

void Sensor::capture(int frame, Lighting const& lighting) {
    in_force_ = std::exchange(pending_, requested_);
    float const light = std::exp2(lighting.stops);
    float const scale = scale_of(in_force_.main, light);
    median_ = std::min(scale, 1.0f);

    frame_time_out_->publish({frame / kFramesPerSecond, frame % kFramesPerSecond * 1'000'000 / kFramesPerSecond});
    main_.publish(in_force_.main, light);
    if (in_force_.brief) {
        short_.publish(*in_force_.brief, light);
        discard_short_out_->publish(in_force_.discard_short);
    }
    publish_block_stat(scale, lighting);
    publish_companded_histogram(light);
    if (lighting.faulty) spoil(frame);
}

void Sensor::spoil(int frame) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    sensor_raw_properties properties;
    switch (frame % 3) {
        case 0:  // not a number, and nothing counted
            properties = {kNan, kNan, 0, kNan, kNan, kNan};
            garbage_.assign(kCells * 4, 0);
            break;
        case 1:  // infinite or negative, and nothing delivered
            properties = {kInfinity, -kInfinity, -1, -1, kInfinity, -kInfinity};
            garbage_.clear();
            break;
        default:  // at the ends of their ranges
            properties = {0,      std::numeric_limits<float>::max(),   std::numeric_limits<std::int32_t>::max(), 1e30f,
                          -1e30f, std::numeric_limits<float>::lowest()};
            garbage_.assign(kCells * 4, std::numeric_limits<std::uint32_t>::max());
            break;
    }
    for (Readout* readout : {&main_, &short_}) {
        if (readout == &short_ && !in_force_.brief) continue;
        readout->raw_properties_out->publish(properties);
        readout->histogram_out->publish(
            {CountedArray<std::uint32_t>::of(std::span(garbage_).first(std::min(garbage_.size(), kBins)))});
    }
    block_stat_out_->publish({CountedArray<std::uint32_t>::of(garbage_), {}, kGrid});
    companded_out_->publish(
        {CountedArray<std::uint32_t>::of(std::span(garbage_).first(std::min(garbage_.size(), kBins)))});
}

void Sensor::request(sensor_exposure_array const& exposures) {
    auto const list = exposures.span();
    if (list.empty()) return;
    requested_.main = list[0];
    requested_.brief = list.size() > 1 ? std::optional(list[1]) : std::nullopt;
}

void Sensor::start_with(sensor_exposure_array const& exposures) {
    request(exposures);
    pending_ = requested_;
}

void Sensor::publish_block_stat(float scale, Lighting const& lighting) {
    // A stride that shares no factor with the number of cells scatters the surfaces over the picture.
    constexpr std::size_t kStride = 221;
    cell_words_.clear();
    for (std::size_t place = 0; place < kCells; ++place) {
        stat_cell const cell = measure_cell(place * kStride % kCells, scale, lighting);
        cell_words_.insert(cell_words_.end(), {cell.intensity, cell.red, cell.blue, cell.pixel_count});
    }
    block_stat_out_->publish({CountedArray<std::uint32_t>::of(cell_words_), {}, kGrid});
}

void Sensor::publish_companded_histogram(float light) {
    // Raw levels above black. A merged picture takes each pixel from the long exposure until that clips, and from
    // the short one, brought to the long one's scale, above: it clips at the short exposure's white times the ratio.
    bool const merged = in_force_.brief && !in_force_.discard_short;
    sensor_exposure const& clipping = merged ? *in_force_.brief : in_force_.main;
    float const scale = scale_of(clipping, light);
    float const white = merged ? kRawRange * (in_force_.main.exposure() / clipping.exposure()) : kRawRange;

    levels_ = chart();
    for (float& level : levels_) level = std::min(level * scale, 1.0f) * white;
    AlgoHelpers::interp(levels_, curve_.x, curve_.y, codes_, false);

    companded_bins_.assign(kBins, 0);
    for (float code : codes_) count_patch(companded_bins_, code + 0.5f);
    companded_out_->publish({CountedArray<std::uint32_t>::of(companded_bins_)});
}

}  // namespace Pxud
