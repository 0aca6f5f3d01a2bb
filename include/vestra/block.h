#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vestra/container.h"
#include "vestra/pstore.h"

struct sd_bus_slot;
struct sd_bus_vtable;

namespace Vestra {

/// The base of every block: it owns the ports and gives access to the persistent store and the bus.
class Block : public Container {
public:
    Block(std::string name, BlockConfiguration const& config);
    ~Block() override;

    /// The block's work, called when a triggering input has new data.
    virtual bool process() = 0;

    std::vector<Block*> get_blocks() override;

    InPortProvider* add_inport(std::unique_ptr<InPortProvider> port);
    OutPortInternal* add_outport(std::unique_ptr<OutPortInternal> port);

    /// Usable from the constructor and the destructor too.
    PStore& pstore() { return pstore_; }

    /// Publishes an object on the daemon's bus, if it has one; throws `std::system_error` when the bus refuses it.
    /// The table and its strings must stay unchanged until `remove_dbus`, which reads them once more.
    void add_dbus(std::string const& path, std::string const& interface, sd_bus_vtable const* vtable, void* userdata);

    /// Takes all of the block's objects off the bus.
    void remove_dbus();

    /// For the scheduler: calls `process` if a triggering input has new data, and then, even after an exception,
    /// untriggers the triggering inputs. Returns whether the block ran.
    bool run_if_triggered();

private:
    std::vector<std::unique_ptr<InPortProvider>> owned_inports_;
    std::vector<std::unique_ptr<OutPortInternal>> owned_outports_;
    std::vector<InPortInternal*> triggers_;
    std::vector<sd_bus_slot*> bus_objects_;
    PStore pstore_;
};

}  // namespace Vestra
