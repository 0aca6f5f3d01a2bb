#include "vestra/container.h"

#include <stdexcept>

#include "platform/framework_access.h"

namespace Vestra {
namespace {

template <class P>
using NamedPorts = std::vector<std::pair<std::string, P*>>;

template <class P>
P* find_port(NamedPorts<P> const& ports, std::string_view name) {
    for (auto const& [port_name, port] : ports) {
        if (port_name == name) return port;
    }
    return nullptr;
}

template <class P>
void add_port(NamedPorts<P>& ports, std::string name, P& port) {
    if (find_port(ports, name)) throw std::invalid_argument("there is already a port named '" + name + "'");
    ports.emplace_back(std::move(name), &port);
}

}  // namespace

Container::Container(std::string name) : name_(std::move(name)) {}
Container::~Container() = default;

InPortInternal* Container::find_inport(std::string_view name) const { return find_port(inports_, name); }
OutPortInternal* Container::find_outport(std::string_view name) const { return find_port(outports_, name); }

std::vector<PortInfo> Container::inports_info() const {
    std::vector<PortInfo> info;
    info.reserve(inports_.size());
    for (auto const& [name, port] : inports_)
        info.push_back({name, FrameworkAccess::datatype_name(*port), FrameworkAccess::is_triggering(*port)});
    return info;
}

std::vector<PortInfo> Container::outports_info() const {
    std::vector<PortInfo> info;
    info.reserve(outports_.size());
    for (auto const& [name, port] : outports_) info.push_back({name, FrameworkAccess::datatype_name(*port)});
    return info;
}

void Container::expose(std::string name, InPortInternal& port) { add_port(inports_, std::move(name), port); }
void Container::expose(std::string name, OutPortInternal& port) { add_port(outports_, std::move(name), port); }

}  // namespace Vestra
