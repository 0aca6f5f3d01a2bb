#include <algorithm>
#include <string>
#include <utility>

#include "runtime/ports.h"
#include "runtime/registrars.h"
#include "runtime/table_queue.h"
#include "types/statistics.h"

namespace {

/// Writes each new weight map into one of the daemon's table buffers. A map waits for a buffer that can hold it.
class Mask2QTable final : public Vestra::Block {
public:
    Mask2QTable(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), cache_qtables_(config.getBool("cache_qtables")) {}

    bool process() override {
        buffers_.receive(table_in_, cache_qtables_);
        weight_map const* map = fresh(map_in_);
        if (!map) return true;

        if (auto const buffer = buffers_.take(map->weights.size(), "Mask2QTable")) {
            std::ranges::copy(map->weights, buffer->data);
            table_out_->publish(*buffer);
            map_in_->reset(true);
        }
        return true;
    }

private:
    Vestra::InPort<weight_map>* map_in_ = make_inport<weight_map>(*this, "weight_map", false);
    Vestra::InPort<table>* table_in_ = make_inport<table>(*this, "table_in", true);
    Vestra::OutPort<table>* table_out_ = make_outport<table>(*this, "table_out");

    bool const cache_qtables_;
    TableQueue buffers_;
};

}  // namespace

void register_mask2qtable(Vestra::IRegistry* registry) { registry->register_block<Mask2QTable>("Mask2QTable"); }
