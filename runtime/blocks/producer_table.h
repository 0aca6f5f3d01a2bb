#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

/// The id that asks for a new producer. So does any other negative one.
inline constexpr int kNewProducer = -1;

/// Lets a consumer block find the buffer of its producer, which may be in another graph, by the producer's id.
template <class Buffer>
class ProducerTable {
public:
    /// Returns the producer's id: one above the largest in use.
    int add(std::shared_ptr<Buffer> const& buffer) {
        int const id = producers_.empty() ? 0 : producers_.rbegin()->first + 1;
        producers_[id] = buffer;
        return id;
    }

    /// Throws `std::runtime_error` unless the buffer exists and has exactly one holder.
    std::shared_ptr<Buffer> attach(int id) const {
        auto const entry = producers_.find(id);
        if (entry == producers_.end()) {
            throw std::runtime_error("No database producer found for block_id=" + std::to_string(id));
        }
        if (entry->second.use_count() != 1) {
            throw std::runtime_error("No support for multiple database consumers for a single producer");
        }
        return entry->second.lock();
    }

    /// Ids are reused, so the entry goes only if it still is that of `buffer`.
    void remove(int id, std::shared_ptr<Buffer> const& buffer) {
        auto const entry = producers_.find(id);
        if (entry != producers_.end() && entry->second.lock() == buffer) producers_.erase(entry);
    }

private:
    std::map<int, std::weak_ptr<Buffer>> producers_;
};
