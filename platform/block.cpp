#include "vestra/block.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <system_error>

#include "platform/environment.h"

namespace Vestra {
namespace {

sd_bus* current_bus = nullptr;

}  // namespace

void set_bus(sd_bus* bus) { current_bus = bus; }

Block::Block(std::string name, BlockConfiguration const&)
    : Container(std::move(name)), pstore_(store_folder(Container::get_name())) {}

Block::~Block() { remove_dbus(); }

std::vector<Block*> Block::get_blocks() { return {this}; }

InPortProvider* Block::add_inport(std::unique_ptr<InPortProvider> port) {
    InPortInternal& input = port->get_port();
    expose(input.get_name(), input);
    if (input.is_triggering()) triggers_.push_back(&input);
    return owned_inports_.emplace_back(std::move(port)).get();
}

OutPortInternal* Block::add_outport(std::unique_ptr<OutPortInternal> port) {
    expose(port->get_name(), *port);
    return owned_outports_.emplace_back(std::move(port)).get();
}

void Block::add_dbus(std::string const& path, std::string const& interface, sd_bus_vtable const* vtable,
                     void* userdata) {
    if (!current_bus) return;
    sd_bus_slot* slot = nullptr;
    int const result = sd_bus_add_object_vtable(current_bus, &slot, path.c_str(), interface.c_str(), vtable, userdata);
    if (result < 0) throw std::system_error(-result, std::generic_category(), "cannot publish " + interface);
    bus_objects_.push_back(slot);
}

void Block::remove_dbus() {
    for (sd_bus_slot* slot : bus_objects_) sd_bus_slot_unref(slot);
    bus_objects_.clear();
}

bool Block::run_if_triggered() {
    if (std::ranges::none_of(triggers_, &Port::is_triggered)) return false;

    auto const untrigger = [this] {
        for (InPortInternal* input : triggers_) input->reset(true);
    };
    try {
        process();
    } catch (...) {
        untrigger();
        throw;
    }
    untrigger();
    return true;
}

}  // namespace Vestra
