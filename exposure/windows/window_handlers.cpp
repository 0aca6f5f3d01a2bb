#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exposure/windows/map_limits.h"
#include "runtime/numeric.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "runtime/statistics/circle_mask.h"
#include "types/statistics.h"
#include "vestra/log.h"

namespace {

using Weights = std::vector<std::uint8_t>;

/// Window coordinates run from 0 at the left or top edge of the frame to this at the opposite one.
constexpr int kScaleMax = 9999;

/// A rectangle, and a text that says what to do with it. It starts inside out, which stands for the whole frame.
struct Window {
    int left = kScaleMax;
    int right = 0;
    int top = kScaleMax;
    int bottom = 0;
    std::string type{};
};

/// The cells that a weight map lays over the statistics frame.
struct MapGeometry {
    int width;
    int height;
    int cell_size;  ///< pixels
};

/// Nothing for a grid that no hardware can have.
std::optional<MapGeometry> map_geometry(stat_grid const& grid) {
    constexpr std::uint32_t kMaxHalfCellSize = 4096;  // keeps every pixel coordinate exact as a float
    if (grid.half_cell_size == 0 || grid.half_cell_size > kMaxHalfCellSize) return std::nullopt;
    if (grid.width > kMaxWeightMapSide || grid.height >= kMaxWeightMapSide) return std::nullopt;

    // Readers of the maps rely on one row more than the statistics have.
    return MapGeometry{static_cast<int>(grid.width), static_cast<int>(grid.height) + 1,
                       2 * static_cast<int>(grid.half_cell_size)};
}

struct CellRange {
    int begin;
    int end;

    bool empty() const { return end <= begin; }
};

/// The columns or rows from one window coordinate to another, on an axis of `cell_count` cells.
CellRange cells_between(int from, int to, int cell_count, int cell_size) {
    auto const last_pixel = static_cast<float>(cell_count * cell_size - 1);
    auto const pixel_at = [last_pixel](int coordinate) {
        return std::ceil(static_cast<float>(std::clamp(coordinate, 0, kScaleMax)) / kScaleMax * last_pixel);
    };
    float const start = pixel_at(from);
    int const length = saturate_cast<int>(std::ceil((pixel_at(to) - start + 1) / static_cast<float>(cell_size)));
    int const first = saturate_cast<int>(start) / cell_size;
    return {first, std::min(first + length, cell_count)};
}

/// Turns the user's window settings into a weight map: 1 where a cell counts in the statistics, 0 where it does not.
class KivelWindowHandler : public Vestra::Block {
public:
    KivelWindowHandler(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config),
          radius_(config.getInt("radius")),
          center_dx_(config.getInt("center_dx")),
          center_dy_(config.getInt("center_dy")) {}

    bool process() final {
        if (!pending_ && !settings_arrived()) return true;

        latch(left_in_, window_.left);
        latch(right_in_, window_.right);
        latch(top_in_, window_.top);
        latch(bottom_in_, window_.bottom);
        latch(type_in_, window_.type);

        pending_ = !select_window() || !take_geometry();
        if (pending_) return true;

        publish(*weight_map_out_, make_weights());
        if (radius_ != 0) publish(*fisheye_map_out_, build_weight_grid(/*whole_frame=*/true, /*value=*/true));
        return true;
    }

protected:
    /// Makes `window_` the window of this run; false when there is none yet.
    virtual bool select_window() = 0;
    virtual Weights make_weights() const = 0;

    /// `value` inside the window and its opposite outside, cut to the lens circle.
    Weights build_weight_grid(bool whole_frame, bool value) const {
        auto const [width, height, cell_size] = geometry_;
        CellRange const columns = cells_between(window_.left, window_.right, width, cell_size);
        CellRange const rows = cells_between(window_.top, window_.bottom, height, cell_size);

        Weights weights(static_cast<std::size_t>(width) * height, 1);
        if (!whole_frame && !columns.empty() && !rows.empty()) {
            std::ranges::fill(weights, !value);
            for (int row = rows.begin; row < rows.end; ++row) {
                for (int column = columns.begin; column < columns.end; ++column) weights[row * width + column] = value;
            }
        }
        if (radius_ != 0) {
            apply_circle_mask(weights, width, {in_cells(radius_), in_cells(center_dx_), in_cells(center_dy_)});
        }
        return weights;
    }

    Vestra::InPort<std::string>* window_name_in_ = make_inport<std::string>(*this, "ExposureWindow", true);
    Vestra::InPort<int>* weight_in_ = make_inport<int>(*this, "CustomWindowWeight", true);  // only triggers
    Vestra::InPort<int>* bottom_in_ = make_inport<int>(*this, "CustomWindowBottom", true);
    Vestra::InPort<int>* left_in_ = make_inport<int>(*this, "CustomWindowLeft", true);
    Vestra::InPort<int>* right_in_ = make_inport<int>(*this, "CustomWindowRight", true);
    Vestra::InPort<int>* top_in_ = make_inport<int>(*this, "CustomWindowTop", true);
    Vestra::InPort<std::string>* type_in_ = make_inport<std::string>(*this, "CustomWindowWindowType", true);
    Vestra::InPort<std::string>* rotation_in_ = make_inport<std::string>(*this, "KIVEL_Rotation", true);  // likewise
    Vestra::InPort<block_stat>* stat_in_ = make_inport<block_stat>(*this, "stat_in", false);
    Vestra::OutPort<weight_map>* weight_map_out_ = make_outport<weight_map>(*this, "weight_map");
    Vestra::OutPort<weight_map>* fisheye_map_out_ = make_outport<weight_map>(*this, "pxu1_weight_map");

    Window window_;

private:
    bool settings_arrived() const {
        std::initializer_list<Vestra::Port const*> const settings{
            window_name_in_, weight_in_, bottom_in_, left_in_, right_in_, top_in_, type_in_, rotation_in_};
        return std::ranges::any_of(settings, &Vestra::Port::is_triggered);
    }

    /// Returns whether the geometry is known. The first usable grid holds for the life of the block.
    bool take_geometry() {
        if (block_stat const* stat = data_of(stat_in_); stat && geometry_wanted_) {
            stat_in_->reset(true);
            if (auto const geometry = map_geometry(stat->grid)) {
                geometry_ = *geometry;
                geometry_wanted_ = false;
            }
        }
        return !geometry_wanted_;
    }

    float in_cells(int pixels) const { return static_cast<float>(pixels) / static_cast<float>(geometry_.cell_size); }

    void publish(Vestra::OutPort<weight_map>& port, Weights weights) const {
        port.publish({static_cast<std::uint32_t>(geometry_.width), static_cast<std::uint32_t>(geometry_.height),
                      geometry_.cell_size, std::move(weights)});
    }

    // The circle of a fisheye lens, in pixels. A radius of 0 means that there is none.
    int const radius_;
    int const center_dx_;
    int const center_dy_;

    MapGeometry geometry_{};
    bool geometry_wanted_ = true;
    bool pending_ = false;  ///< the last run stopped early
};

/// The exposure metering window, which the user picks by name.
class ExposureWindow final : public KivelWindowHandler {
public:
    using KivelWindowHandler::KivelWindowHandler;

private:
    bool select_window() override {
        if (std::string const* name = window_name_in_->data()) window_ = look_up(*name);
        previous_window_ = window_;
        return true;
    }

    Weights make_weights() const override {
        return build_weight_grid(window_.type == "disabled", window_.type == "include");
    }

    Window const& look_up(std::string const& name) {
        auto const entry = windows_.find(name);
        if (entry == windows_.end()) {
            Vestra::ilog(2) << "Unknown exposure window: " << name << std::endl;
            return previous_window_;
        }
        if (name == "custom") read_custom_inputs(entry->second);
        return entry->second;
    }

    void read_custom_inputs(Window& custom) const {
        if (int const* left = left_in_->data()) custom.left = *left;
        if (int const* right = right_in_->data()) custom.right = *right;
        if (int const* top = top_in_->data()) custom.top = *top;
        if (int const* bottom = bottom_in_->data()) custom.bottom = *bottom;
        if (std::string const* type = type_in_->data()) custom.type = *type;
    }

    std::map<std::string, Window> windows_{
        {"auto", {0, 9999, 0, 9999, "include"}},       {"center", {2499, 7499, 2499, 7499, "include"}},
        {"upper", {0, 9999, 0, 3333, "include"}},      {"lower", {0, 9999, 6666, 9999, "include"}},
        {"left", {0, 3333, 0, 9999, "include"}},       {"right", {6666, 9999, 0, 9999, "include"}},
        {"spot", {4374, 5624, 4374, 5624, "include"}}, {"custom", {0, 0, 0, 0, ""}},
    };
    Window previous_window_;
};

/// The white-balance window, which always comes from the custom-window inputs.
class WhiteBalanceWindow final : public KivelWindowHandler {
public:
    using KivelWindowHandler::KivelWindowHandler;

private:
    bool select_window() override { return true; }

    Weights make_weights() const override {
        return build_weight_grid(window_.type == "auto", window_.type == "custom");
    }
};

}  // namespace

void register_window_handlers(Vestra::IRegistry* registry) {
    registry->register_block<ExposureWindow>("ExposureWindowHandler");
    registry->register_block<WhiteBalanceWindow>("WhiteBalanceWindowHandler");
}
