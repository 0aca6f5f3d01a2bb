#include "vestra/block.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <system_error>

#include "platform/environment.h"
#include "platform/framework_access.h"

namespace Vestra {
namespace {

sd_bus* current_bus = nullptr;

}  // namespace

void set_bus(sd_bus* bus) { current_bus = bus; }

Block::Block(std::string name, BlockConfiguration const&) : Container(std::move(name)), pstore_(store_folder(name_)) {}

Block::~Block() {
    for (BusObject const& object : bus_objects_) sd_bus_slot_unref(object.slot);
}

std::vector<Block*> Block::get_blocks() { return {this}; }
BlockConfiguration Block::setup(BlockConfiguration const&) { return {}; }
std::string const& Block::get_name() const { return name_; }
void Block::set_name(std::string name) { name_ = std::move(name); }
InPortInternal* Block::get_inport(std::string_view name) const { return find_inport(name); }
OutPortInternal* Block::get_outport(std::string_view name) const { return find_outport(name); }
std::vector<Connection> Block::get_connections() const { return {}; }
std::vector<PortInfo> Block::get_inports_info() const { return inports_info(); }
std::vector<PortInfo> Block::get_outports_info() const { return outports_info(); }
std::vector<PortInfo> Block::get_fdports_info() const { return {}; }
void Block::start() {}
void Block::stop() {}

void Block::reconfigure(BlockConfiguration const&, BlockConfiguration const&) {}

InPortProvider* Block::add_inport(std::unique_ptr<InPortProvider> port) {
    InPortInternal& input = port->get_port();
    expose(input.get_name(), input);
    if (FrameworkAccess::is_triggering(input)) triggers_.push_back(&input);
    return owned_inports_.emplace_back(std::move(port)).get();
}

OutPortInternal* Block::add_outport(std::unique_ptr<OutPortInternal> port) {
    expose(port->get_name(), *port);
    return owned_outports_.emplace_back(std::move(port)).get();
}

void Block::add_dbus(std::string const& path, std::string const& interface, sd_bus_vtable const* vtable,
                     void* userdata) {
    if (!current_bus) return;
    auto const publish = [&](sd_bus_vtable const* table, void* data, sd_bus_slot** slot) {
        return sd_bus_add_object_vtable(current_bus, slot, path.c_str(), interface.c_str(), table, data);
    };

    // The bus keeps an interface's tables side by side, so the earlier one has to go first.
    auto const earlier = std::ranges::find_if(
        bus_objects_, [&](BusObject const& object) { return object.path == path && object.interface == interface; });
    if (earlier != bus_objects_.end()) earlier->slot = sd_bus_slot_unref(earlier->slot);

    sd_bus_slot* slot = nullptr;
    int const result = publish(vtable, userdata, &slot);
    if (result < 0) {
        if (earlier != bus_objects_.end() && publish(earlier->vtable, earlier->userdata, &earlier->slot) < 0) {
            bus_objects_.erase(earlier);
        }
        throw std::system_error(-result, std::generic_category(), "cannot publish " + interface);
    }
    if (earlier != bus_objects_.end()) {
        *earlier = {path, interface, vtable, userdata, slot};
    } else {
        bus_objects_.push_back({path, interface, vtable, userdata, slot});
    }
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
