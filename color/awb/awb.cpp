#include "color/awb/awb.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "color/awb/balance.h"
#include "color/awb/stored_gains.h"
#include "runtime/registrars.h"
#include "vestra/debug_data.h"
#include "vestra/log.h"

namespace {

using Mode = AWB::WhiteBalanceMode;

struct NamedMode {
    std::string_view name;
    Mode mode;
    std::string_view illuminant{};  ///< of a fixed mode, in the outdoor set
};

constexpr std::string_view kDaylight = "D55";

/// The first stands in for a name that is not here.
constexpr std::array<NamedMode, 9> kModes{{
    {"auto_indoor", Mode::auto_indoor},
    {"auto_outdoor", Mode::auto_outdoor},
    {"hold", Mode::hold},
    {"manual", Mode::manual},
    {"fixed_outdoor1", Mode::fixed, kDaylight},
    {"fixed_outdoor2", Mode::fixed, "D65"},
    {"fixed_indoor", Mode::fixed, "3000K"},
    {"fixed_fluor1", Mode::fixed, "F11"},
    {"fixed_fluor2", Mode::fixed, "F12"},
}};

constexpr char const* kManualRecord = "wb_manual";
constexpr char const* kHoldRecord = "wb_hold";

/// How far a fixed mode follows the measurement away from its light, as `chroma_distance_sq` measures.
constexpr float kFixedModeReach = 0.05f;

constexpr std::chrono::microseconds kPickDuration{1'500'000};
constexpr float kMaxCoordinate = 9999;

NamedMode const& find_mode(std::string_view name) {
    auto const found = std::ranges::find(kModes, name, &NamedMode::name);
    return found == kModes.end() ? kModes.front() : *found;
}

std::size_t required_light(LightSourceSet const& outdoor, std::string_view illuminant) {
    auto const index = outdoor.find(illuminant);
    if (!index) throw std::invalid_argument("AWB: " + std::string(illuminant) + " must be included in outdoor config!");
    return *index;
}

int value_or(Vestra::InPort<int> const* port, int fallback) { return port->data() ? *port->data() : fallback; }

/// From 0 to 1 across the picture; its middle without data.
float position_of(Vestra::InPort<int> const* coordinate) {
    return coordinate->data() ? static_cast<float>(*coordinate->data()) / kMaxCoordinate : 0.5f;
}

/// The column or row, of `count`, at a position.
std::uint64_t cell_along(std::uint32_t count, float position) {
    return count == 0 ? 0 : std::min(round_cast<std::uint32_t>(static_cast<float>(count) * position), count - 1);
}

}  // namespace

AWB::Tuning::Tuning(Vestra::BlockConfiguration const& config)
    : indoor(LightSourceSet::read(config, "indoor")), outdoor(LightSourceSet::read(config, "outdoor")) {
    for (NamedMode const& entry : kModes) {
        if (entry.mode == Mode::fixed) required_light(outdoor, entry.illuminant);
    }
    daylight = outdoor.chromaticity(required_light(outdoor, kDaylight)).scaled(kChromaScale);
    default_gains = neutralising_gains(daylight);

    // The set itself has finite gains at each light; the manual balances scale the daylight's further.
    if (!balances_finitely(default_gains)) throw LightSourceSet::not_finite(outdoor.name);
}

AWB::AWB(std::string name, Vestra::BlockConfiguration const& config) : SpectralAnalyzer(std::move(name), config) {
    debug_data().register_block(*this, config, {});
    reconfigure(config, {});
    load_manual_gains();
    publish_balances(manual_gains_);
}

AWB::~AWB() {
    if (mode_ == Mode::hold || !has_run_) return;
    try {
        store_gains(pstore(), kHoldRecord, gains_out_->value());
    } catch (std::exception const& error) {
        Vestra::ilog(1) << error.what() << std::endl;
    }
}

void AWB::reconfigure(Vestra::BlockConfiguration const& config, Vestra::BlockConfiguration const&) {
    Tuning tuning(config);
    AnalysisTuning analysis(config);
    ChromaWeightMap::check_size(tuning.indoor, analysis.grid_step);  // now, not when the user changes the mode

    // Until a mode has been named the outdoor set is active, although the mode is `auto_indoor`.
    configure_analysis(std::move(analysis), tuning.outdoor);
    tuning_ = std::move(tuning);
    if (!has_run_) set_smoothed(tuning_.daylight);
    if (std::string const* name = mode_in_->data()) set_wb_mode(*name);
}

bool AWB::process() {
    if (std::string const* name = fresh(mode_in_)) set_wb_mode(*name);

    // The settings that come with the first run are the daemon's saved ones, not changes by the user.
    if (has_run_) follow_manual_settings();

    switch (mode_) {
        case Mode::hold: gains_out_->publish(hold_gains_); break;
        case Mode::manual: gains_out_->publish(manual_gains_); break;
        case Mode::auto_indoor:
        case Mode::auto_outdoor:
        case Mode::fixed: publish_measured_gains(); break;
    }
    has_run_ = true;
    return true;
}

void AWB::publish_measured_gains() {
    SpectralAnalyzer::process();
    awb_gains const gains = coords_to_gains(smoothed());
    gains_out_->publish(gains);

    DebugData& debug = debug_data();
    debug.set("awb_gain_r", gains.r);
    debug.set("awb_gain_g", gains.g);
    debug.set("awb_gain_b", gains.b);
    debug_gains_ = {gains.r, gains.g, gains.b};
    debug.set("awb_gains", debug_gains_);
    debug.set("awb_rb", gains.r / gains.b);
}

awb_gains AWB::coords_to_gains(Chromaticity chroma) const {
    if (mode_ != Mode::fixed) return SpectralAnalyzer::coords_to_gains(chroma);
    if (active_lights().size() != 1) {
        throw std::runtime_error("AWB: Fixed wb mode should only have a single light source defined.");
    }

    Chromaticity const light = active_lights().chromaticity(0);
    Chromaticity const measured = chroma.scaled(1 / kChromaScale);
    float const distance = std::sqrt(chroma_distance_sq(measured, light));
    if (distance <= kFixedModeReach) return SpectralAnalyzer::coords_to_gains(chroma);

    Chromaticity const pulled{light.r + (measured.r - light.r) * kFixedModeReach / distance,
                              light.b + (measured.b - light.b) * kFixedModeReach / distance};
    return SpectralAnalyzer::coords_to_gains(pulled.scaled(kChromaScale));
}

void AWB::set_wb_mode(std::string const& name) {
    NamedMode const& wanted = find_mode(name);
    Mode mode = wanted.mode;
    if (mode == Mode::hold && !retrieve_stored_gains()) mode = Mode::auto_indoor;

    switch (mode) {
        case Mode::auto_indoor: activate(tuning_.indoor); break;
        case Mode::auto_outdoor: activate(tuning_.outdoor); break;
        case Mode::hold: break;
        case Mode::manual: load_manual_gains(); break;
        case Mode::fixed: select_fixed_light_source(name, wanted.illuminant); break;
    }
    mode_ = mode;
}

void AWB::select_fixed_light_source(std::string const& name, std::string_view illuminant) {
    activate(tuning_.outdoor.only(required_light(tuning_.outdoor, illuminant), name));
}

/// Finds the gains to hold: those in force, or after a restart the stored ones.
bool AWB::retrieve_stored_gains() {
    if (has_run_) {
        hold_gains_ = gains_out_->value();
        store_gains(pstore(), kHoldRecord, hold_gains_);  // they are held even if this fails
        return true;
    }

    auto const stored = load_gains(pstore(), kHoldRecord);
    if (!stored) {
        Vestra::ilog(1) << "Failed to retrieve stored white balance gains." << std::endl;
        return false;
    }
    hold_gains_ = *stored;
    return true;
}

void AWB::load_manual_gains() { manual_gains_ = load_gains(pstore(), kManualRecord).value_or(tuning_.default_gains); }

void AWB::follow_manual_settings() {
    if (balances_changed()) {
        manual_gains_ = manual_gains();
        store_gains(pstore(), kManualRecord, manual_gains_);
    }

    if (!coordinates_changed() && !pick_) return;
    awb_gains const picked = pick_point_gains();
    if (pick_) return;

    // A picked white takes effect when its balances come back as settings, or when manual mode is next entered.
    store_gains(pstore(), kManualRecord, picked);
    publish_balances(picked);
}

awb_gains AWB::manual_gains() const {
    return balanced_gains(tuning_.default_gains, value_or(red_balance_in_, kNeutralBalance),
                          value_or(blue_balance_in_, kNeutralBalance));
}

void AWB::publish_balances(awb_gains const& gains) {
    red_balance_out_->publish(factor_to_balance(gains.r / gains.g / tuning_.default_gains.r));
    blue_balance_out_->publish(factor_to_balance(gains.b / gains.g / tuning_.default_gains.b));
}

std::uint64_t AWB::picked_cell(stat_grid const& grid) const {
    float x = position_of(coord_x_in_);
    float y = position_of(coord_y_in_);
    int const rotation = value_or(rotation_in_, 0);
    if (rotation == 180) {
        x = 1 - x;
        y = 1 - y;
    } else if (rotation != 0) {
        Vestra::ilog(2) << "Sensor rotation " << rotation << " not supported." << std::endl;
    }
    return cell_along(grid.width, x) + grid.width * cell_along(grid.height, y);
}

/// Starts, continues or ends the pick. Gives the gains for what it has measured, else the manual ones.
awb_gains AWB::pick_point_gains() {
    block_stat const* stats = data_of(stat_in());
    if (!stats) return manual_gains_;

    // It starts again when the grid has shrunk from under it.
    if (coordinates_changed() || !pick_ || pick_->cell >= std::uint64_t{stats->grid.width} * stats->grid.height) {
        pick_ = Pick{.cell = picked_cell(stats->grid), .start = now_()};
    }

    bool const measurable = pick_->cell < analysable_cells(*stats);
    if (measurable && stat_in()->is_triggered()) {
        stat_cell const cell = stats->cell(static_cast<std::size_t>(pick_->cell));
        pick_->pixels += cell.pixel_count;
        pick_->r_sum += static_cast<float>(cell.red) * static_cast<float>(cell.pixel_count);
        pick_->b_sum += static_cast<float>(cell.blue) * static_cast<float>(cell.pixel_count);
    }

    Pick const pick = *pick_;
    auto const elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now_() - pick.start);
    if (!measurable || elapsed > kPickDuration) pick_.reset();

    if (pick.pixels == 0) return manual_gains_;
    auto const pixels = static_cast<float>(pick.pixels);
    return coords_to_gains({pick.r_sum / pixels, pick.b_sum / pixels});
}

void register_awb(Vestra::IRegistry* registry) { registry->register_block<AWB>("AWB"); }
