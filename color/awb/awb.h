#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "color/awb/spectral_analyzer.h"

/// Publishes the white-balance gains on every run: measured, held or set by hand, as the user's mode says. The user
/// can also point at a surface that is white.
class AWB final : public SpectralAnalyzer {
public:
    enum class WhiteBalanceMode { auto_indoor, auto_outdoor, hold, manual, fixed };
    using Clock = std::chrono::steady_clock;

    AWB(std::string name, Vestra::BlockConfiguration const& config);
    ~AWB() override;

    bool process() override;
    void reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) override;

    /// Replaces the clock that times the measurement of a picked white.
    void set_pick_clock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

private:
    struct Tuning {
        Tuning() = default;
        explicit Tuning(Vestra::BlockConfiguration const& config);

        LightSourceSet indoor;
        LightSourceSet outdoor;   ///< holds the light of every fixed mode
        Chromaticity daylight;    ///< on `kChromaScale`
        awb_gains default_gains;  ///< for that daylight
    };

    /// A running measurement of one cell's colour.
    struct Pick {
        std::uint64_t cell = 0;
        Clock::time_point start;
        std::uint64_t pixels = 0;
        float r_sum = 0;
        float b_sum = 0;
    };

    awb_gains coords_to_gains(Chromaticity chroma) const override;

    void set_wb_mode(std::string const& name);
    void select_fixed_light_source(std::string const& name, std::string_view illuminant);
    bool retrieve_stored_gains();
    void load_manual_gains();

    void follow_manual_settings();
    awb_gains manual_gains() const;
    void publish_balances(awb_gains const& gains);

    /// An input that a multiplexer triggers without data has not changed.
    bool balances_changed() const { return fresh(red_balance_in_) || fresh(blue_balance_in_); }
    bool coordinates_changed() const { return fresh(coord_x_in_) || fresh(coord_y_in_); }
    std::uint64_t picked_cell(stat_grid const& grid) const;
    awb_gains pick_point_gains();

    void publish_measured_gains();

    Vestra::InPort<std::string>* mode_in_ = make_inport<std::string>(*this, "KIVEL_WhiteBalance", true);
    Vestra::InPort<int>* red_balance_in_ = make_inport<int>(*this, "KIVEL_RedBalance", true);
    Vestra::InPort<int>* blue_balance_in_ = make_inport<int>(*this, "KIVEL_BlueBalance", true);
    Vestra::InPort<int>* coord_x_in_ = make_inport<int>(*this, "KIVEL_CoordX", true);
    Vestra::InPort<int>* coord_y_in_ = make_inport<int>(*this, "KIVEL_CoordY", true);
    Vestra::InPort<int>* rotation_in_ = make_inport<int>(*this, "Rotation", true);
    Vestra::OutPort<int>* red_balance_out_ = make_outport<int>(*this, "red_balance");
    Vestra::OutPort<int>* blue_balance_out_ = make_outport<int>(*this, "blue_balance");
    Vestra::OutPort<awb_gains>* gains_out_ = make_outport<awb_gains>(*this, "awb_gains");

    Tuning tuning_;
    WhiteBalanceMode mode_ = WhiteBalanceMode::auto_indoor;
    awb_gains manual_gains_;
    awb_gains hold_gains_;
    bool has_run_ = false;
    std::optional<Pick> pick_;
    std::function<Clock::time_point()> now_ = Clock::now;
    std::vector<float> debug_gains_ = std::vector<float>(3);  ///< storage of a debug value
};
