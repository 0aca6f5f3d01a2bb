#include "vestra/port.h"

namespace Vestra {

Port::Port(std::string name, Datatype datatype) : name_(std::move(name)), datatype_(std::move(datatype)) {}
Port::~Port() = default;

InPortProvider::~InPortProvider() = default;

InPortInternal::InPortInternal(std::string name, Datatype datatype, bool triggering)
    : Port(std::move(name), std::move(datatype)), triggering_(triggering) {}

InPortInternal& InPortInternal::get_port() { return *this; }

OutPortInternal::OutPortInternal(std::string name, Datatype datatype) : Port(std::move(name), std::move(datatype)) {}

}  // namespace Vestra
