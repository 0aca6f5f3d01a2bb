#pragma once

#include <string>

#include "vestra/configuration.h"

namespace Vestra {

class Block;
struct FrameworkAccess;

/// A block's records that survive a restart: one file per record, in the block's own folder.
class PStore {
public:
    /// Throws a `std::exception` when the record is missing or damaged.
    BlockConfiguration load(std::string const& name) const;

    /// Atomic and durable. Throws `std::system_error` on failure, which leaves the old record whole.
    void store(std::string const& name, BlockConfiguration const& record);

    std::string const& get_path() const { return path_; }

private:
    friend class Block;
    friend struct FrameworkAccess;

    explicit PStore(std::string path);

    std::string path_;
};

}  // namespace Vestra
