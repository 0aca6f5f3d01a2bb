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

    /// Returns what other blocks need to know about this one; by default nothing.
    virtual BlockConfiguration setup(BlockConfiguration const& config);

    virtual std::string const& get_name() const;
    virtual void set_name(std::string name);

    /// Null when there is no port of that name.
    virtual InPortInternal* get_inport(std::string_view name) const;
    virtual OutPortInternal* get_outport(std::string_view name) const;

    /// The blocks that do this container's work.
    virtual std::vector<Block*> get_blocks() = 0;

    /// Connections among those blocks; by default none.
    virtual std::vector<Connection> get_connections() const;

    /// In the order of creation.
    virtual std::vector<PortInfo> get_inports_info() const;
    virtual std::vector<PortInfo> get_outports_info() const;

    /// Ports that wait on a file descriptor; by default none.
    virtual std::vector<PortInfo> get_fdports_info() const;

    virtual void start();
    virtual void stop();

private:
    friend class Block;
    friend class Superblock;
    friend struct FrameworkAccess;

    explicit Container(std::string name);

    /// Makes a port reachable under `name`. Throws `std::invalid_argument` when the name is taken.
    void expose(std::string name, InPortInternal& port);
    void expose(std::string name, OutPortInternal& port);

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
