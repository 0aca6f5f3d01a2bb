// Compiled against the framework's headers alone, and never run: a plug-in that uses every operation the framework
// offers a block, each in every form it has. The symbols it leaves to the framework are what a camera's framework
// must export, so they are the list that the library's own needs are checked against.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "vestra/algo_helpers.h"
#include "vestra/block.h"
#include "vestra/configuration.h"
#include "vestra/debug_data.h"
#include "vestra/log.h"
#include "vestra/pstore.h"
#include "vestra/registry.h"
#include "vestra/superblock.h"

namespace {

using Vestra::BlockConfiguration;

/// Every getter, in each of its forms, and every way of building and changing a configuration.
BlockConfiguration read_and_write(BlockConfiguration const& config) {
    BlockConfiguration record{{"gain", 2.0}};
    record.set("count", config.getInt("count") + config.getInt("count", 1));
    record.set("on", config.getBool("on") || config.getBool("on", false));
    record.set("level", config.getFloat("level") + config.getFloat("level", 0.5f) + config.getDouble("level") +
                            config.getDouble("level", 0.25));
    record.set("name_length", static_cast<int>(config.getString("name").size() + config.getString("name", "").size()));

    std::vector<double> lengths;
    lengths.push_back(static_cast<double>(config.getIntVector("ints").size()));
    lengths.push_back(static_cast<double>(config.getFloatVector("floats").size()));
    lengths.push_back(static_cast<double>(config.getDoubleVector("doubles").size()));
    lengths.push_back(static_cast<double>(config.getBoolVector("flags").size()));
    lengths.push_back(static_cast<double>(config.getStringVector("names").size()));
    lengths.push_back(static_cast<double>(config.iterate("group").size()));
    record.set("lengths", lengths);

    record += config;
    return record;
}

/// Every numeric helper, in each of its forms.
float use_helpers(std::vector<float> const& xs, std::vector<float> const& ys) {
    std::vector<float> extrapolated;
    AlgoHelpers::interp(xs, xs, ys, extrapolated, true);
    std::vector<float> const within = AlgoHelpers::interp(xs, xs, ys);
    float sum = AlgoHelpers::interp(0.5f, xs, ys) + AlgoHelpers::remap(0.5f, 0, 1, 2, 3);
    sum += static_cast<float>(AlgoHelpers::clip(2, 0, 1)) + AlgoHelpers::clipf(sum, 0, 1);
    sum += AlgoHelpers::clip_vec(within, 0, 1).front() + AlgoHelpers::round_vec(extrapolated).front();
    sum += AlgoHelpers::linspace(0, 1, 3, true).back() + AlgoHelpers::logspace(0, 1, 3).back();
    sum += AlgoHelpers::standdev(ys) + static_cast<float>(AlgoHelpers::get_index_of_smallest(ys));

    AlgoHelpers::TimestampTimer timer(30);
    if (timer.tick(1, 0)) sum += static_cast<float>(timer.get_delta_time());
    return sum + timer.get_alpha(0.1f) + timer.get_alpha(std::chrono::microseconds(100000));
}

/// Every debug value, in each of its types.
void show(Vestra::Block const& block, BlockConfiguration const& config) {
    DebugData& data = debug_data();
    data.register_block(block, config, BlockConfiguration{});
    data.set("text", std::string("on"));
    data.set("count", 1);
    data.set("level", 0.5f);
    data.set("on", true);
    data.set("ints", std::vector<int>{1});
    data.set("table", std::vector<std::vector<int>>{{1}});
    data.set("floats", std::vector<float>{1});
    data.erase("text");
}

class Probe final : public Vestra::Block {
public:
    Probe(std::string name, BlockConfiguration const& config) : Block(std::move(name), config) {
        Block::reconfigure(config, config);
        show(*this, config);
    }

    bool process() override {
        if (in_->is_triggered() && in_->data()) out_->publish(*in_->data());
        in_->reset(true);
        forward_->publish(out_->get_data() ? &out_->value() : nullptr);

        pstore().store("record", read_and_write(pstore().load("record")));
        Vestra::ilog(4) << pstore().get_path() << use_helpers({0, 1}, {0, 1}) << std::endl;
        return true;
    }

    /// Each of the base's operations by name, so that each is needed whatever the compiler makes of the table.
    void use_every_operation(BlockConfiguration const& config) {
        BlockConfiguration const told = Block::setup(config);
        Block::set_name(Block::get_name() + in_->get_name());
        bool const found = Block::get_inport("in") && Block::get_outport("out");
        std::size_t const counts = Block::get_blocks().size() + Block::get_connections().size() +
                                   Block::get_inports_info().size() + Block::get_outports_info().size() +
                                   Block::get_fdports_info().size();
        Block::start();
        Block::stop();
        Block::reconfigure(told, config);
        add_dbus("/probe", "probe.block", nullptr, this);
        Vestra::logger(found ? 1 : 4, "%zu", counts);
    }

private:
    Vestra::InPort<float>* in_ = static_cast<Vestra::InPort<float>*>(
        &add_inport(std::make_unique<Vestra::InPort<float>>("in", Vestra::Datatype("f"), true))->get_port());
    Vestra::OutPort<float>* out_ = static_cast<Vestra::OutPort<float>*>(
        add_outport(std::make_unique<Vestra::OutPort<float>>("out", Vestra::Datatype("f"))));
    Vestra::OutPort<float const*>* forward_ = static_cast<Vestra::OutPort<float const*>*>(
        add_outport(std::make_unique<Vestra::OutPort<float const*>>("forward", Vestra::Datatype("f"))));
};

/// A group of one probe that shows the probe's ports as its own.
class ProbeGroup final : public Vestra::Superblock {
public:
    ProbeGroup(std::string name, BlockConfiguration const& config)
        : Superblock(std::move(name), config),
          child_(add_block(Vestra::UniqueDlPtr<Vestra::Container>(std::make_unique<Probe>("probe", config)))) {
        add_inport("in", child_, "in");
        add_outport("out", child_, "out");
    }

    /// Each of the base's operations by name, as for the probe.
    void use_every_operation(BlockConfiguration const& config) {
        BlockConfiguration const told = Superblock::setup(config);
        Superblock::set_name(Superblock::get_name() + told.getString("name", ""));
        bool const found = Superblock::get_inport("in") && Superblock::get_outport("out");
        std::size_t const counts = Superblock::get_blocks().size() + Superblock::get_connections().size() +
                                   Superblock::get_inports_info().size() + Superblock::get_outports_info().size() +
                                   Superblock::get_fdports_info().size();
        Superblock::start();
        Superblock::stop();
        Vestra::ilog(found ? 1 : 4) << counts;
    }

    /// The types that the daemon hands out, told apart as a block would.
    void use_types(BlockConfiguration const& config) {
        Vestra::Container* container = &child_;
        Vestra::Port* port = child_.get_inport("in");
        if (auto* block = dynamic_cast<Probe*>(container); block && dynamic_cast<Vestra::InPortProvider*>(port)) {
            block->use_every_operation(config);
        }
        if (dynamic_cast<Vestra::Superblock*>(container)) use_every_operation(config);
    }

private:
    Vestra::Container& child_;
};

}  // namespace

int lib_register_cpp(Vestra::IRegistry* registry) {
    registry->register_block<Probe>("Probe");
    registry->add_factory("ProbeGroup",
                          [](std::string name, BlockConfiguration const& config, Vestra::InitTools const&) {
                              auto group = std::make_unique<ProbeGroup>(std::move(name), config);
                              group->use_types(config);
                              return std::unique_ptr<Vestra::Container>(std::move(group));
                          });
    return 0;
}
