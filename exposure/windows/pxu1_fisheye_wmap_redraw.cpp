/*
 * Sizes a new weight map for the scaled frame and fills it with ones before the circle mask is
 * applied. The incoming map supplies the width and cell size from which the scale between the two
 * frames follows, and its weights are never read. The circle is configured in pixels of the
 * input's frame, so it passes through that scale and then the cell size to land in the new grid. A
 * run that lacks a usable input or exceeds the size limit publishes nothing and still returns
 * true.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "exposure/windows/map_limits.h"
#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "runtime/statistics/circle_mask.h"
#include "types/statistics.h"
#include "vestra/log.h"

namespace {

/// Draws the circle of a fisheye lens as a weight map for a scaled frame. Of its input it takes only the size.
class Pxu1FisheyeWmapRedraw final : public Vestra::Block {
public:
    Pxu1FisheyeWmapRedraw(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config),
          scaled_width_(config.getInt("scaled_width")),
          scaled_height_(config.getInt("scaled_height")),
          radius_(static_cast<float>(config.getInt("radius"))),
          center_dx_(static_cast<float>(config.getInt("center_dx"))),
          center_dy_(static_cast<float>(config.getInt("center_dy"))) {}

    bool process() override {
        weight_map const* map = map_in_->data();
        if (!map || map->block_size <= 0) return true;

        std::uint32_t const block_size = map->block_size;
        // Width alone sets the scale, and it serves both axes. A map of 60 cells of 32 pixels
        // spans 1920 pixels, so a scaled width of 960 gives 0.5.
        float const scale = static_cast<float>(scaled_width_) / static_cast<float>(map->width * block_size);
        log_sizes(*map, scale);

        // Integer division drops a partial cell at the edge: 1000 pixels in cells of 32 give 31
        // columns, and the last 8 pixels have none.
        std::uint32_t const width = scaled_width_ / block_size;
        std::uint32_t const height = scaled_height_ / block_size;
        if (width > kMaxWeightMapSide || height > kMaxWeightMapSide) return true;

        weight_map& redrawn = map_out_->value();
        redrawn.width = width;
        redrawn.height = height;
        redrawn.block_size = map->block_size;
        // `assign` replaces whatever an earlier run left in the port's value. Widening `width`
        // first keeps the product out of 32-bit arithmetic.
        redrawn.weights.assign(std::size_t{width} * height, 1);
        // With a scale of 0.5 and cells of 32 pixels, a radius of 800 becomes 0.5 * 800 / 32 =
        // 12.5 cells.
        auto const in_cells = [&](float pixels) { return scale * pixels / static_cast<float>(block_size); };
        apply_circle_mask(redrawn.weights, width, {in_cells(radius_), in_cells(center_dx_), in_cells(center_dy_)});
        map_out_->publish();
        return true;
    }

private:
    void log_sizes(weight_map const& map, float scale) const {
        Vestra::ilog(4) << "Info pxu1 weight map (fisheye only):\n"
                        << "  Sizes: scaled_width = " << scaled_width_ << ", wmap_in->width = " << map.width
                        << ", scaled_height = " << scaled_height_ << ", wmap_in->height = " << map.height
                        << ", blksz = " << map.block_size << "\n  Scale factor: " << scale;
    }

    Vestra::InPort<weight_map>* map_in_ = make_inport<weight_map>(*this, "weight_map_in", true);
    Vestra::OutPort<weight_map>* map_out_ = make_outport<weight_map>(*this, "weight_map_out");

    // The scaled frame, in pixels.
    std::uint32_t const scaled_width_;
    std::uint32_t const scaled_height_;

    // The lens circle, in pixels of the input's frame.
    float const radius_;
    float const center_dx_;
    float const center_dy_;
};

}  // namespace

void register_pxu1_fisheye_wmap_redraw(Vestra::IRegistry* registry) {
    registry->register_block<Pxu1FisheyeWmapRedraw>("Pxu1FisheyeWmapRedraw");
}
