/*
 * Queues copies of the table descriptors that arrive on a port and hands them out again, oldest
 * first, after a check of pointer and size.
 */
#include "runtime/table_queue.h"

#include "runtime/ports.h"

void TableQueue::receive(Vestra::InPort<table> const* port, bool cache) {
    if (!cache) buffers_.clear();
    if (table const* buffer = fresh(port)) buffers_.push_back(*buffer);
}

std::optional<table> TableQueue::take(std::size_t min_size, std::string_view block) {
    if (buffers_.empty()) return std::nullopt;
    table const buffer = buffers_.front();
    // Removed before the check, so an unusable buffer isn't offered again.
    buffers_.erase(buffers_.begin());
    if (buffer.data && buffer.size >= min_size) return buffer;

    if (unusable_.due()) {
        Vestra::ilog(2) << block << ": Unusable table buffer: " << buffer.bytes().size() << " bytes, " << min_size
                        << " needed" << std::endl;
    }
    return std::nullopt;
}
