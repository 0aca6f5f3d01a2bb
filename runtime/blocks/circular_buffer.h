#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

/// Values by key, of which only those of the last `capacity` insertions are kept.
///
/// A key that is erased and inserted again takes a second slot of the ring, and its value goes when the older slot is
/// overwritten.
template <class K, class T>
class CircularBuffer {
public:
    /// `capacity` is at least 1.
    explicit CircularBuffer(std::uint32_t capacity) : capacity_(capacity) { keys_.reserve(capacity); }

    /// If the key is present, its value is replaced and `std::runtime_error` is thrown.
    void insert(K const& key, T const& value) {
        if (keys_.size() < capacity_) {
            keys_.push_back(key);
        } else {
            values_.erase(keys_[index_]);
            keys_[index_] = key;
        }
        index_ = (index_ + 1) % capacity_;

        if (!values_.insert_or_assign(key, value).second) {
            throw std::runtime_error("CircularBuffer: already has key " + std::to_string(key));
        }
    }

    void erase(K const& key) { values_.erase(key); }

    /// Null when absent.
    T const* find(K const& key) const {
        auto const entry = values_.find(key);
        return entry == values_.end() ? nullptr : &entry->second;
    }

private:
    std::uint32_t capacity_;
    std::uint32_t index_ = 0;
    std::vector<K> keys_;
    std::unordered_map<K, T> values_;
};
