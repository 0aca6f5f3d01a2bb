#pragma once

#include <cstddef>
#include <memory>
#include <queue>
#include <string>
#include <utility>

#include "runtime/blocks/producer_table.h"
#include "runtime/ports.h"

/// A block's hold on the queue that a `FifoIn` shares with its `FifoOut`. Ids are never freed.
template <class T>
class FifoLink {
public:
    /// A negative id makes a new producer; any other attaches to that producer.
    explicit FifoLink(int id)
        : queue_(id < 0 ? std::make_shared<std::queue<T>>() : s_producers.attach(id)),
          block_id_(id < 0 ? s_producers.add(queue_) : id) {}

    std::queue<T>& queue() const { return *queue_; }
    int block_id() const { return block_id_; }

private:
    static inline ProducerTable<std::queue<T>> s_producers;

    std::shared_ptr<std::queue<T>> queue_;
    int block_id_;
};

/// Queues each value it receives. A full queue loses its oldest value.
template <class T>
class FifoIn final : public Vestra::Block {
public:
    using Block::Block;

    /// Gives the configuration of the block that is to take the values.
    Vestra::BlockConfiguration setup(Vestra::BlockConfiguration const&) override {
        Vestra::BlockConfiguration given;
        given.set("block_id", link_.block_id());
        return given;
    }

    bool process() override {
        T const* value = fresh(data_in_);
        if (!value) return true;

        link_.queue().push(*value);
        if (link_.queue().size() > kMaxSize) link_.queue().pop();
        return true;
    }

private:
    static constexpr std::size_t kMaxSize = 100;

    Vestra::InPort<T>* data_in_ = make_inport<T>(*this, "data_in", true);
    FifoLink<T> link_{kNewProducer};
};

/// Publishes the oldest value of a `FifoIn`'s queue for each work package.
template <class T>
class FifoOut final : public Vestra::Block {
public:
    FifoOut(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), link_(config.getInt("block_id")) {}

    bool process() override {
        if (!workpackage_id_->data() || link_.queue().empty()) return true;

        data_out_->publish(link_.queue().front());
        link_.queue().pop();
        return true;
    }

private:
    Vestra::InPort<workpackage_id>* workpackage_id_ = make_inport<workpackage_id>(*this, "workpackage_id", true);
    Vestra::OutPort<T>* data_out_ = make_outport<T>(*this, "data_out");
    FifoLink<T> link_;
};
