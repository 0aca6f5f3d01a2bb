#include "platform/graph.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/framework_access.h"
#include "vestra/log.h"

namespace Vestra {
namespace {

using Indices = std::vector<std::size_t>;

std::string quoted(std::string_view text) { return std::string(1, '\'').append(text).append(1, '\''); }

std::pair<std::string_view, std::string_view> split_path(std::string_view path) {
    std::size_t const dot = path.rfind('.');
    if (dot == std::string_view::npos) throw std::invalid_argument(quoted(path) + " is not of the form block.port");
    return {path.substr(0, dot), path.substr(dot + 1)};
}

bool contains(Indices const& indices, std::size_t index) { return std::ranges::find(indices, index) != indices.end(); }

/// Appends `node` to `order`, after all that precede it.
void append_in_order(std::vector<Indices> const& before, std::size_t node, Indices& order) {
    if (contains(order, node)) return;
    for (std::size_t earlier : before[node]) append_in_order(before, earlier, order);
    order.push_back(node);
}

bool would_close_cycle(std::vector<Indices> const& before, std::size_t earlier, std::size_t later) {
    Indices ancestry;
    append_in_order(before, earlier, ancestry);
    return contains(ancestry, later);
}

}  // namespace

Graph::~Graph() {
    // Consumers are created after their producers, and go before them.
    while (!containers_.empty()) containers_.pop_back();
}

Container& Graph::add(std::unique_ptr<Container> container) {
    std::string const& name = container->get_name();
    if (std::ranges::any_of(containers_, [&](auto const& other) { return other->get_name() == name; })) {
        throw std::invalid_argument("there is already a block named " + quoted(name));
    }
    for (Block* member : container->get_blocks()) {
        nodes_.push_back({member, container.get()});
        upstream_.emplace_back();
        for (PortInfo const& port : member->get_outports_info()) outputs_.push_back(member->get_outport(port.name));
    }
    order_.clear();
    return *containers_.emplace_back(std::move(container));
}

Container& Graph::block(std::string_view name) const {
    for (auto const& container : containers_) {
        if (container->get_name() == name) return *container;
    }
    throw std::invalid_argument("there is no block named " + quoted(name));
}

OutPortInternal& Graph::output(std::string_view path) const {
    auto const [owner, name] = split_path(path);
    OutPortInternal* port = block(owner).get_outport(name);
    if (!port) throw std::invalid_argument("block " + quoted(owner) + " has no output " + quoted(name));
    return *port;
}

InPortInternal& Graph::input(std::string_view path) const {
    auto const [owner, name] = split_path(path);
    InPortInternal* port = block(owner).get_inport(name);
    if (!port) throw std::invalid_argument("block " + quoted(owner) + " has no input " + quoted(name));
    return *port;
}

void Graph::connect(std::string_view from, std::string_view to) {
    Connection const connection{&output(from), &input(to)};
    std::size_t const writer = node_of(connection.from);
    std::size_t const reader = node_of(connection.to);
    auto& incoming = nodes_[reader].incoming;

    auto const refuse = [&](std::string const& reason) {
        throw std::invalid_argument("cannot connect " + quoted(from) + " to " + quoted(to) + ": " + reason);
    };
    std::string const& carried = FrameworkAccess::datatype_name(*connection.from);
    std::string const& taken = FrameworkAccess::datatype_name(*connection.to);
    if (carried != taken) {
        refuse("the output carries " + carried + " and the input takes " + taken);
    }
    if (std::ranges::find(incoming, connection.to, &Connection::to) != incoming.end()) {
        refuse("the input is already connected");
    }
    if (would_close_cycle(upstream_, writer, reader)) refuse("that would close a cycle");

    incoming.push_back(connection);
    upstream_[reader].push_back(writer);
    order_.clear();
}

int Graph::run_pass() {
    if (order_.empty()) plan_order();

    int failures = 0;
    for (std::size_t index : order_) {
        Node const& node = nodes_[index];
        for (auto const& [from, to] : node.incoming) {
            if (from->is_triggered()) FrameworkAccess::deliver(*to, from->get_data());
        }
        try {
            FrameworkAccess::run_if_triggered(*node.block);
        } catch (std::exception const& error) {
            ilog(1) << "Block " << quoted(node.block->get_name()) << " failed: " << error.what();
            ++failures;
        }
    }
    for (OutPortInternal* port : outputs_) port->reset(true);
    return failures;
}

std::size_t Graph::node_of(Port const* port) const {
    auto const node = std::ranges::find_if(nodes_, [port](Node const& candidate) {
        return candidate.block->get_inport(port->get_name()) == port ||
               candidate.block->get_outport(port->get_name()) == port;
    });
    if (node == nodes_.end()) throw std::logic_error("port " + quoted(port->get_name()) + " belongs to no block");
    return static_cast<std::size_t>(node - nodes_.begin());
}

void Graph::plan_order() {
    // The children of a superblock share state, so they run in their own order where the wiring allows it.
    Precedence before = upstream_;
    for (std::size_t node = 1; node < nodes_.size(); ++node) {
        if (nodes_[node].owner == nodes_[node - 1].owner && !would_close_cycle(before, node - 1, node)) {
            before[node].push_back(node - 1);
        }
    }
    for (std::size_t node = 0; node < nodes_.size(); ++node) append_in_order(before, node, order_);
}

}  // namespace Vestra
