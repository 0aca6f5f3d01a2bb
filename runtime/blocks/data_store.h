#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "runtime/blocks/circular_buffer.h"
#include "runtime/blocks/producer_table.h"
#include "runtime/ports.h"
#include "vestra/superblock.h"

/// A block's hold on the buffer that a store block shares with its retrieve block. Each `T` has its own ids.
template <class T>
class DatabaseLink {
public:
    using Buffer = CircularBuffer<unsigned int, T>;

    /// A negative id makes a new producer; any other attaches to that producer.
    DatabaseLink(int id, std::uint32_t capacity)
        : buffer_(id < 0 ? std::make_shared<Buffer>(capacity) : s_producers.attach(id)),
          block_id_(id < 0 ? s_producers.add(buffer_) : id) {}

    DatabaseLink(DatabaseLink const&) = delete;
    DatabaseLink& operator=(DatabaseLink const&) = delete;

    /// A consumer's end unregisters its producer too: a pair is rebuilt as a whole.
    ~DatabaseLink() { s_producers.remove(block_id_, buffer_); }

    Buffer& buffer() const { return *buffer_; }
    int block_id() const { return block_id_; }

private:
    static inline ProducerTable<Buffer> s_producers;

    std::shared_ptr<Buffer> buffer_;
    int block_id_;
};

inline constexpr std::uint32_t kStoredWorkPackages = 100;

/// Records a value under its work package.
template <class T>
class DataStore final : public Vestra::Block {
public:
    using Block::Block;

    /// Gives the configuration of the block that is to retrieve the values.
    Vestra::BlockConfiguration setup(Vestra::BlockConfiguration const&) override {
        Vestra::BlockConfiguration given;
        given.set("block_id", link_.block_id());
        return given;
    }

    /// Either input records the pair, so a value that arrives after its work package replaces the stale one.
    bool process() override {
        workpackage_id const* package = workpackage_id_->data();
        T const* value = data_in_->data();
        if (!package || !value) return true;

        auto const key = static_cast<unsigned int>(package->id);
        link_.buffer().erase(key);
        link_.buffer().insert(key, *value);
        return true;
    }

private:
    Vestra::InPort<workpackage_id>* workpackage_id_ = make_inport<workpackage_id>(*this, "workpackage_id", true);
    Vestra::InPort<T>* data_in_ = make_inport<T>(*this, "data_in", true);
    DatabaseLink<T> link_{kNewProducer, kStoredWorkPackages};
};

/// Publishes the value that a `DataStore` has recorded for a work package, if there is one.
template <class T>
class DataRetrieve final : public Vestra::Block {
public:
    DataRetrieve(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), link_(config.getInt("block_id"), kStoredWorkPackages) {}

    bool process() override {
        workpackage_id const* package = workpackage_id_->data();
        if (!package) return true;

        if (T const* value = link_.buffer().find(static_cast<unsigned int>(package->id))) data_out_->publish(*value);
        return true;
    }

private:
    Vestra::InPort<workpackage_id>* workpackage_id_ = make_inport<workpackage_id>(*this, "workpackage_id", true);
    Vestra::OutPort<T>* data_out_ = make_outport<T>(*this, "data_out");
    DatabaseLink<T> link_;
};

inline Vestra::Container& add_child_block(Vestra::Superblock& parent, std::unique_ptr<Vestra::Container> child) {
    return parent.add_block(Vestra::UniqueDlPtr<Vestra::Container>(std::move(child)));
}

/// A `DataStore` and its `DataRetrieve` as one block.
template <class T>
class DataStoreRetrieve final : public Vestra::Superblock {
public:
    DataStoreRetrieve(std::string const& name, Vestra::BlockConfiguration const& config) : Superblock(name, config) {
        Vestra::BlockConfiguration const empty;
        auto& store = add_child_block(*this, std::make_unique<DataStore<T>>(name + "_store", empty));
        auto& retrieve =
            add_child_block(*this, std::make_unique<DataRetrieve<T>>(name + "_retrieve", store.setup(empty)));

        add_inport("data_in", store, "data_in");
        add_inport("workpackage_id_store", store, "workpackage_id");
        add_inport("workpackage_id_retrieve", retrieve, "workpackage_id");
        add_outport("data_out", retrieve, "data_out");
    }
};
