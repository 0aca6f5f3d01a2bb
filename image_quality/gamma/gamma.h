#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "runtime/ports.h"
#include "runtime/register_list.h"
#include "runtime/spacing.h"
#include "types/picture.h"

/// Programs the gamma table on every frame, with the defog curve followed by the sRGB function or a power law. It also
/// sets a black offset that depends on the noise, and the gain that makes up for it.
class Gamma : public Vestra::Block {
public:
    static constexpr std::size_t kKnots = 17;

    /// A level from 0 to 1 for each knot of the table.
    using Knots = std::array<float, kKnots>;

    struct Curve {
        Knots positions;
        Knots values;
    };

    Gamma(std::string name, Vestra::BlockConfiguration const& config);

    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const& previous) override;
    bool process() override;

private:
    struct Tuning {
        explicit Tuning(Vestra::BlockConfiguration const& config);

        int enable;
        float exponent;  ///< unused with `srgb`
        bool srgb;
        std::vector<float> offsets;      ///< levels of 4095
        std::vector<float> offset_snrs;  ///< dB
    };

    /// The curve of this frame.
    virtual Curve compute_curve();

    /// The knots over a map's working range, from `low` to `high`.
    Knots place_knots(float low, float high);

    void push_gamma_registers(Curve const& curve);

    Vestra::InPort<defog_map>* defog_map_in_ = make_inport<defog_map>(*this, "defog_map_in", true);
    Vestra::InPort<float>* snr_in_ = make_inport<float>(*this, "snr_at_median", true);
    Vestra::InPort<frame_timestamp>* frame_time_in_ = make_inport<frame_timestamp>(*this, "frame_time_in", true);
    Vestra::OutPort<pxu_reglist>* regs_out_ = make_outport<pxu_reglist>(*this, "regs_out");

    Tuning tuning_;
    AlgoHelpers::TimestampTimer timer_{kInfinity};
    float snr_ = 1000;  ///< dB
    float smoothed_snr_ = 10;
    defog_map key_points_;            ///< always with a working range
    std::vector<float> knot_inputs_;  ///< the knots below the top, looked up in the defog map
    std::vector<float> defogged_;     ///< kept for its storage only
    CachedSpacing knot_steps_;        ///< the working range seldom changes
    RegisterList registers_{/*flag=*/1};
};
