#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/logging.h"
#include "types/hardware.h"
#include "vestra/port.h"

/// The empty buffers that the daemon has lent to a block, oldest first.
class TableQueue {
public:
    /// To be called at the start of each run: queues a buffer that has just arrived. Without `cache`, those of earlier
    /// runs are dropped first.
    void receive(Vestra::InPort<table> const* port, bool cache);

    bool empty() const { return buffers_.empty(); }

    /// Takes the oldest buffer off the queue. Gives nothing when there is none, or when it is null or smaller than
    /// `min_size` bytes; such a buffer is dropped and logged under the name of `block`.
    std::optional<table> take(std::size_t min_size, std::string_view block);

private:
    std::vector<table> buffers_;  // a handful at most, and unlike a deque it stops allocating
    LogThrottle unusable_;
};
