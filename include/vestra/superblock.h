#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vestra/container.h"

namespace Vestra {

/// A group of blocks that shows chosen ports of its children as its own.
class Superblock : public Container {
public:
    Superblock(std::string name, BlockConfiguration const& config);
    ~Superblock() override;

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

    Container& add_block(UniqueDlPtr<Container> child);

    /// Throw `std::invalid_argument` when the child has no such port.
    void add_inport(std::string name, Container& child, std::string const& child_port);
    void add_outport(std::string name, Container& child, std::string const& child_port);

private:
    std::vector<UniqueDlPtr<Container>> children_;
};

}  // namespace Vestra
