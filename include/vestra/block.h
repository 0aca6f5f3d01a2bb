#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vestra/container.h"
#include "vestra/pstore.h"

struct sd_bus_slot;
struct sd_bus_vtable;

namespace Vestra {

struct FrameworkAccess;

/// The base of every block: it owns the ports and gives access to the persistent store and the bus.
class Block : public Container {
public:
    Block(std::string name, BlockConfiguration const& config);
    ~Block() override;

    /// By default a block tells nothing, has no connections of its own, no ports that wait on a file descriptor,
    /// and nothing to do on start and stop.
    BlockConfiguration setup(BlockConfiguration const& config) override;
    std::string const& get_name() const override;
    void set_name(std::string name) override;
    InPortInternal* get_inport(std::string_view name) const override;
    OutPortInternal* get_outport(std::string_view name) const override;
    std::vector<Block*> get_blocks() override;
    std::vector<Connection> get_connections() const override;
    std::vector<PortInfo> get_inports_info() const override;
    std::vector<PortInfo> get_outports_info() const override;
    std::vector<PortInfo> get_fdports_info() const override;
    void start() override;
    void stop() override;

    /// The block's work, called when a triggering input has new data.
    virtual bool process() = 0;

    /// Takes new settings from `config`; by default nothing changes.
    virtual void reconfigure(BlockConfiguration const& config, BlockConfiguration const& previous);

    InPortProvider* add_inport(std::unique_ptr<InPortProvider> port);
    OutPortInternal* add_outport(std::unique_ptr<OutPortInternal> port);

    /// Usable from the constructor and the destructor too.
    PStore& pstore() { return pstore_; }

    /// Publishes an object on the daemon's bus, if it has one, in place of any that the block published earlier under
    /// the same path and interface. Throws `std::system_error` when the bus refuses it; the earlier object then stays.
    /// The bus reads the table and its strings at any time until the block is destroyed, which takes its objects off
    /// the bus: each table handed here, and every string it points at, must stay unchanged for as long as the block
    /// lives, also once a later call has replaced it.
    void add_dbus(std::string const& path, std::string const& interface, sd_bus_vtable const* vtable, void* userdata);

private:
    friend struct FrameworkAccess;

    /// For the scheduler: calls `process` if a triggering input has new data, and then, even after an exception,
    /// untriggers the triggering inputs. Returns whether the block ran.
    bool run_if_triggered();

    std::vector<std::unique_ptr<InPortProvider>> owned_inports_;
    std::vector<std::unique_ptr<OutPortInternal>> owned_outports_;
    std::vector<InPortInternal*> triggers_;
    struct BusObject {
        std::string path;
        std::string interface;
        sd_bus_vtable const* vtable;
        void* userdata;
        sd_bus_slot* slot;
    };

    std::vector<BusObject> bus_objects_;
    PStore pstore_;
};

}  // namespace Vestra
