#pragma once

#include <string>
#include <vector>

#include "vestra/container.h"

namespace Vestra {

/// A group of blocks that shows chosen ports of its children as its own.
class Superblock : public Container {
public:
    Superblock(std::string name, BlockConfiguration const& config);
    ~Superblock() override;

    std::vector<Block*> get_blocks() override;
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
