#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "vestra/block.h"

namespace Vestra {

/// Owns blocks, wires their ports and runs them, one pass per frame.
class Graph {
public:
    Graph() = default;
    Graph(Graph const&) = delete;
    Graph& operator=(Graph const&) = delete;
    ~Graph();

    /// Throws `std::invalid_argument` when the name is taken.
    Container& add(std::unique_ptr<Container> container);

    /// Ports are named "block.port". These throw `std::invalid_argument` when there is no such block or port.
    Container& block(std::string_view name) const;
    OutPortInternal& output(std::string_view path) const;
    InPortInternal& input(std::string_view path) const;

    /// Throws `std::invalid_argument` for unequal datatypes, an input that is already connected, or a cycle.
    void connect(std::string_view from, std::string_view to);

    /// Runs each block that has new data once, upstream first. A block that throws is logged and the pass goes on.
    /// Returns the number of blocks that threw.
    int run_pass();

    std::vector<std::unique_ptr<Container>> const& containers() const { return containers_; }

private:
    struct Node {
        Block* block = nullptr;
        Container* owner = nullptr;
        std::vector<Connection> incoming{};
    };

    /// For each node, the nodes that must run before it.
    using Precedence = std::vector<std::vector<std::size_t>>;

    std::size_t node_of(Port const* port) const;
    void plan_order();

    std::vector<std::unique_ptr<Container>> containers_;
    std::vector<Node> nodes_;
    Precedence upstream_;
    std::vector<OutPortInternal*> outputs_;
    std::vector<std::size_t> order_;  ///< empty after a change of the wiring
};

}  // namespace Vestra
