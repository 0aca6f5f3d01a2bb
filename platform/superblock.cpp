#include "vestra/superblock.h"

#include <stdexcept>

namespace Vestra {
namespace {

template <class P>
P& required(P* port, Container const& child, std::string const& name) {
    if (!port) throw std::invalid_argument("block '" + child.get_name() + "' has no port '" + name + "'");
    return *port;
}

}  // namespace

Superblock::Superblock(std::string name, BlockConfiguration const&) : Container(std::move(name)) {}
Superblock::~Superblock() = default;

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

Container& Superblock::add_block(UniqueDlPtr<Container> child) { return *children_.emplace_back(std::move(child)); }

void Superblock::add_inport(std::string name, Container& child, std::string const& child_port) {
    expose(std::move(name), required(child.get_inport(child_port), child, child_port));
}

void Superblock::add_outport(std::string name, Container& child, std::string const& child_port) {
    expose(std::move(name), required(child.get_outport(child_port), child, child_port));
}

}  // namespace Vestra
