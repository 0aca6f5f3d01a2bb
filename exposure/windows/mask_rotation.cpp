#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "types/statistics.h"
#include "vestra/log.h"

namespace {

/// Throws `std::out_of_range`, with `turned` untouched, when the map has fewer weights than cells.
void quarter_turn(weight_map const& map, bool clockwise, weight_map& turned) {
    if (std::uint64_t{map.width} * map.height > map.weights.size()) {
        throw std::out_of_range("Weight map has fewer weights than cells");
    }

    std::size_t const width = map.width;
    std::size_t const height = map.height;
    turned = map;
    turned.width = map.height;
    turned.height = map.width;
    for (std::size_t cell = 0; cell < width * height; ++cell) {
        std::size_t const x = cell % width;
        std::size_t const y = cell / width;
        std::size_t const column = clockwise ? height - 1 - y : y;
        std::size_t const row = clockwise ? x : width - 1 - x;
        turned.weights[row * height + column] = map.weights[cell];
    }
}

/// Turns a weight map clockwise, so that the metering window follows the rotation of the image.
class Rotation final : public Vestra::Block {
public:
    using Block::Block;

    bool process() override {
        weight_map const* map = map_in_->data();
        if (!map) return true;

        int const* angle = degrees_in_->data();
        int const degrees = angle ? *angle : 0;
        weight_map& turned = map_out_->value();
        if (degrees == 90 || degrees == 270) {
            quarter_turn(*map, /*clockwise=*/degrees == 90, turned);
        } else if (degrees == 180) {
            turned = *map;
            std::ranges::reverse(turned.weights);
        } else {
            if (degrees != 0) Vestra::ilog(4) << "Incorrect rotation: " << degrees << std::endl;
            turned = *map;
        }
        map_out_->publish();
        return true;
    }

private:
    Vestra::InPort<weight_map>* map_in_ = make_inport<weight_map>(*this, "weight_map_in", true);
    Vestra::OutPort<weight_map>* map_out_ = make_outport<weight_map>(*this, "weight_map_out");
    Vestra::InPort<int>* degrees_in_ = make_inport<int>(*this, "Rotation", true);
};

}  // namespace

void register_mask_rotation(Vestra::IRegistry* registry) { registry->register_block<Rotation>("MaskRotation"); }
