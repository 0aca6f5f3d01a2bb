/*
 * Groups child containers behind one container: start, stop and the block list go to the children
 * in the order they were added, and chosen child ports are exposed under names of the group's own.
 * add_block() takes ownership of a child and returns the reference that add_inport() and
 * add_outport() then take.
 */
#include "vestra/superblock.h"

#include <stdexcept>

namespace Vestra {
namespace {

// Turns the null of a failed port lookup into an exception that names the child and the port, so
// that expose() gets a real reference.
template <class P>
P& required(P* port, Container const& child, std::string const& name) {
    if (!port) throw std::invalid_argument("block '" + child.get_name() + "' has no port '" + name + "'");
    return *port;
}

}  // namespace

Superblock::Superblock(std::string name, BlockConfiguration const&) : Container(std::move(name)) {}
Superblock::~Superblock() = default;

BlockConfiguration Superblock::setup(BlockConfiguration const&) { return {}; }
std::string const& Superblock::get_name() const { return name_; }
void Superblock::set_name(std::string name) { name_ = std::move(name); }
InPortInternal* Superblock::get_inport(std::string_view name) const { return find_inport(name); }
OutPortInternal* Superblock::get_outport(std::string_view name) const { return find_outport(name); }
std::vector<Connection> Superblock::get_connections() const { return {}; }
std::vector<PortInfo> Superblock::get_inports_info() const { return inports_info(); }
std::vector<PortInfo> Superblock::get_outports_info() const { return outports_info(); }
std::vector<PortInfo> Superblock::get_fdports_info() const { return {}; }

// Flattens the tree: a nested superblock contributes the blocks inside it, not itself.
std::vector<Block*> Superblock::get_blocks() {
    std::vector<Block*> blocks;
    for (auto const& child : children_) {
        auto const own = child->get_blocks();
        blocks.insert(blocks.end(), own.begin(), own.end());
    }
    return blocks;
}

void Superblock::start() {
    for (auto const& child : children_) child->start();
}

void Superblock::stop() {
    for (auto const& child : children_) child->stop();
}

// The reference is to the child, not to its slot, so it survives the growth of children_.
Container& Superblock::add_block(UniqueDlPtr<Container> child) { return *children_.emplace_back(std::move(child)); }

void Superblock::add_inport(std::string name, Container& child, std::string const& child_port) {
    expose(std::move(name), required(child.get_inport(child_port), child, child_port));
}

void Superblock::add_outport(std::string name, Container& child, std::string const& child_port) {
    expose(std::move(name), required(child.get_outport(child_port), child, child_port));
}

}  // namespace Vestra
