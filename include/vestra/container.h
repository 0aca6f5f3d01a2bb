#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vestra/configuration.h"
#include "vestra/port.h"

namespace Vestra {

class Block;
class Superblock;
struct FrameworkAccess;

struct PortInfo {
    std::string name;
    std::string datatype;
    bool triggering = false;  ///< inputs only
};

struct Connection {
    OutPortInternal* from = nullptr;
    InPortInternal* to = nullptr;
};

/// What a factory makes and a graph holds: a block, or a group of blocks behind one set of ports.
class Container {
public:
    Container(Container const&) = delete;
    Container& operator=(Container const&) = delete;
    virtual ~Container();

    /// Returns what other blocks need to know about this one.
    virtual BlockConfiguration setup(BlockConfiguration const& config) = 0;

    virtual std::string const& get_name() const = 0;
    virtual void set_name(std::string name) = 0;

    /// Null when there is no port of that name.
    virtual InPortInternal* get_inport(std::string_view name) const = 0;
    virtual OutPortInternal* get_outport(std::string_view name) const = 0;

    /// The blocks that do this container's work.
    virtual std::vector<Block*> get_blocks() = 0;

    /// Connections among those blocks.
    virtual std::vector<Connection> get_connections() const = 0;

    /// In the order of creation.
    virtual std::vector<PortInfo> get_inports_info() const = 0;
    virtual std::vector<PortInfo> get_outports_info() const = 0;

    /// Ports that wait on a file descriptor.
    virtual std::vector<PortInfo> get_fdports_info() const = 0;

    virtual void start() = 0;
    virtual void stop() = 0;

private:
    friend class Block;
    friend class Superblock;
    friend struct FrameworkAccess;

    explicit Container(std::string name);

    /// Makes a port reachable under `name`. Throws `std::invalid_argument` when the name is taken.
    void expose(std::string name, InPortInternal& port);
    void expose(std::string name, OutPortInternal& port);

    InPortInternal* find_inport(std::string_view name) const;
    OutPortInternal* find_outport(std::string_view name) const;
    std::vector<PortInfo> inports_info() const;
    std::vector<PortInfo> outports_info() const;

    std::string name_;
    std::vector<std::pair<std::string, InPortInternal*>> inports_;
    std::vector<std::pair<std::string, OutPortInternal*>> outports_;
};

/// Owns an object and, optionally, keeps the shared library with its code loaded until the object is gone.
template <class T>
class UniqueDlPtr {
public:
    explicit UniqueDlPtr(std::unique_ptr<T> object, std::shared_ptr<void> library = nullptr)
        : library_(std::move(library)), object_(std::move(object)) {}

    UniqueDlPtr(UniqueDlPtr&&) noexcept = default;
    UniqueDlPtr& operator=(UniqueDlPtr&&) = delete;  // would release the library before the object

    T& operator*() const { return *object_; }
    T* operator->() const { return object_.get(); }

private:
    std::shared_ptr<void> library_;
    std::unique_ptr<T> object_;
};

}  // namespace Vestra
