#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/scene.h"
#include "runtime/ports.h"
#include "types/exposure.h"
#include "types/noise.h"
#include "types/statistics.h"

namespace Pxud {

inline constexpr int kFramesPerSecond = 30;

/// How the sensor exposes a frame.
struct Exposures {
    sensor_exposure main{1.0f / 120, 1};   ///< the only exposure, or the long one
    std::optional<sensor_exposure> brief;  ///< the short one of two
    bool discard_short = false;
};

/// A noiseless sensor that looks at a fixed chart, and the statistics hardware behind it. In a camera's graph it is
/// the block "sensor".
class Sensor final : public Vestra::Block {
public:
    Sensor();

    /// Takes a frame and publishes all about it.
    void capture(int frame, Lighting const& lighting);

    /// Requests made after one capture are in force for the second capture after it. Exposures are long, then short.
    void request(sensor_exposure_array const& exposures);
    void request_discard_short(bool discard) { requested_.discard_short = discard; }

    /// Exposes like this from the first frame on.
    void start_with(sensor_exposure_array const& exposures);

    /// The curve through which "companded_histogram" is made; it maps the picture's raw levels above black to codes.
    /// Until there is one, it spans the raw range of one exposure.
    void set_curve(weber_curve const& curve) { curve_ = curve; }
    weber_curve const& curve() const { return curve_; }

    /// Of the last frame. The median is that of the main exposure, as a fraction of white.
    Exposures const& exposures() const { return in_force_; }
    float median() const { return median_; }

    bool process() override { return true; }

private:
    /// The outputs for one exposure.
    struct Readout {
        Readout(Block& sensor, std::string const& prefix);
        void publish(sensor_exposure const& applied, float light);

        Vestra::OutPort<sensor_exposure>* exposure_out;
        Vestra::OutPort<sensor_raw_properties>* raw_properties_out;
        Vestra::OutPort<histogram>* histogram_out;
        std::vector<std::uint32_t> bins;
    };

    void publish_block_stat(float scale, Lighting const& lighting);
    /// The picture's raw levels, as the sensor delivers them, sent through the last curve it was given.
    void publish_companded_histogram(float light);

    /// Replaces the statistics and sensor properties of the frame by one of a few kinds of garbage.
    void spoil(int frame);

    Vestra::OutPort<frame_timestamp>* frame_time_out_ = make_outport<frame_timestamp>(*this, "frame_time");
    Readout main_{*this, ""};
    Readout short_{*this, "short_"};
    Vestra::OutPort<bool>* discard_short_out_ = make_outport<bool>(*this, "discard_short");
    Vestra::OutPort<block_stat>* block_stat_out_ = make_outport<block_stat>(*this, "block_stat");
    Vestra::OutPort<histogram>* companded_out_ = make_outport<histogram>(*this, "companded_histogram");

    Exposures requested_;
    Exposures pending_;
    Exposures in_force_;
    weber_curve curve_;
    float median_ = 0;
    std::vector<std::uint32_t> cell_words_;
    std::vector<std::uint32_t> companded_bins_;
    std::vector<float> levels_;
    std::vector<float> codes_;
    std::vector<std::uint32_t> garbage_;
};

}  // namespace Pxud
