/*
 * Runs small graphs of Adder blocks and checks the order of a pass, the delivery of values,
 * failures and refused wires. A test adds blocks, publishes by hand from a source, connects ports
 * by name and calls pass(), which runs the graph once. The blocks note their names in a list owned
 * by the fixture, and pass() hands that list over and empties it, so each result covers one pass.
 */
#include "platform/graph.h"

#include "runtime/ports.h"
#include "tests/support/environment.h"
#include "vestra/superblock.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;

/// Notes its runs, and publishes the sum of its inputs.
struct Adder final : Vestra::Block {
    Adder(std::string name, std::vector<std::string>& runs) : Block(std::move(name), {}), runs_(runs) {}

    bool process() override {
        runs_.push_back(get_name());
        if (fails) throw std::runtime_error("out of order");
        int sum = 0;
        // An input that is not new, or is new without data, adds 0 to the sum.
        for (auto const* input : {a, b, quiet}) sum += fresh(input) ? *fresh(input) : 0;
        out->publish(sum);
        return true;
    }

    Vestra::InPort<int>* a = make_inport<int>(*this, "a", true);
    Vestra::InPort<int>* b = make_inport<int>(*this, "b", true);
    // The last argument says whether new data starts the block; here it does not.
    Vestra::InPort<int>* quiet = make_inport<int>(*this, "quiet", false);
    Vestra::InPort<float>* real = make_inport<float>(*this, "real", true);
    Vestra::OutPort<int>* out = make_outport<int>(*this, "out");
    bool fails = false;
    std::vector<std::string>& runs_;
};

class Graph : public testing::Test {
protected:
    Adder& add(std::string name) {
        // The cast holds because the block added on this line is an Adder.
        return static_cast<Adder&>(graph.add(std::make_unique<Adder>(std::move(name), runs)));
    }

    std::vector<std::string> pass() {
        failures = graph.run_pass();
        return std::exchange(runs, {});
    }

    // Declared before the graph and so destroyed after it, since the graph's blocks keep a
    // reference to this list.
    std::vector<std::string> runs;
    int failures = 0;
    Vestra::Graph graph;
};

TEST_F(Graph, ABlockRunsOnceAfterAllThatFeedsIt) {
    Adder& join = add("join");
    add("middle");
    add("source").out->publish(5);
    graph.connect("source.out", "join.a");
    graph.connect("middle.out", "join.b");
    graph.connect("source.out", "middle.a");

    // join was added first and has two new inputs, yet it waits for middle and runs once. The
    // source does not run, as nothing triggers it.
    EXPECT_THAT(pass(), ElementsAre("middle", "join"));
    // middle passes on 5, and join adds that to the 5 straight from the source.
    EXPECT_EQ(join.out->value(), 10);
    // Equal pointers show that the input reads the output's own object, not a copy.
    EXPECT_EQ(join.a->data(), graph.output("source.out").get_data());
    EXPECT_THAT(pass(), IsEmpty());
}

TEST_F(Graph, AQuietInputStartsNothingAndStaysNewUntilReset) {
    Adder& block = add("block");
    add("source").out->publish(5);
    graph.connect("source.out", "block.quiet");
    EXPECT_THAT(pass(), IsEmpty());

    for (int expected : {5, 5, 0}) {
        if (expected == 0) block.quiet->reset(true);
        // Delivering null triggers the block but adds nothing, so the sum shows the quiet input
        // alone: 5 while it is new, 0 after the reset.
        Vestra::FrameworkAccess::deliver(*block.a, nullptr);
        pass();
        EXPECT_EQ(block.out->value(), expected);
    }
    EXPECT_NE(block.quiet->data(), nullptr);
}

TEST_F(Graph, AnExceptionIsLoggedAndThePassGoesOn) {
    add("source").out->publish(1);
    add("broken").fails = true;
    add("sound");
    graph.connect("source.out", "broken.a");
    graph.connect("source.out", "sound.a");

    EXPECT_THAT(pass(), ElementsAre("broken", "sound"));
    EXPECT_EQ(failures, 1);
    EXPECT_THAT(take_log(), ElementsAre(Logged(1, "Block 'broken' failed: out of order")));
    // A failed run uses up its trigger and is not tried again.
    EXPECT_THAT(pass(), IsEmpty());
}

TEST_F(Graph, RefusesBadWiring) {
    for (char const* name : {"x", "y", "z"}) add(name);
    graph.connect("x.out", "y.a");
    // The wire into a quiet port counts for cycles too: z.out to x.a would close x, y, z.
    graph.connect("y.out", "z.quiet");

    std::vector<std::array<std::string, 3>> const cases{{"z.out", "x.a", "cycle"},
                                                        {"x.out", "x.a", "cycle"},
                                                        {"x.out", "y.real", "f/float"},
                                                        {"x.out", "y.a", "already"},
                                                        {"w.out", "y.b", "no block named"},
                                                        {"x.a", "y.b", "no output 'a'"},
                                                        {"x.out", "y.out", "no input 'out'"},
                                                        {"x", "y.b", "block.port"}};
    for (auto const& wiring : cases) {
        EXPECT_THAT([&] { graph.connect(wiring[0], wiring[1]); },
                    ThrowsMessage<std::invalid_argument>(HasSubstr(wiring[2])));
    }
    EXPECT_THROW(add("x"), std::invalid_argument);
}

TEST_F(Graph, ASuperblocksChildrenRunInOrderUnlessTheyAreWiredTheOtherWay) {
    auto const add_group = [&](std::string const& name) {
        auto group = std::make_unique<Vestra::Superblock>(name, Vestra::Settings{});
        for (std::string const child : {"1", "2"}) {
            auto& block =
                group->add_block(Vestra::UniqueDlPtr<Vestra::Container>(std::make_unique<Adder>(name + child, runs)));
            group->add_inport("in" + child, block, "a");
            group->add_outport("out" + child, block, "out");
        }
        graph.add(std::move(group));
    };
    add("reader");
    add_group("plain");
    add_group("loop");
    add("source").out->publish(1);
    for (char const* input : {"plain.in1", "plain.in2", "loop.in2"}) graph.connect("source.out", input);
    graph.connect("plain.out2", "reader.a");
    // The group feeds itself, but the wire joins two different children, so it makes no cycle.
    graph.connect("loop.out2", "loop.in1");

    // plain's children share no wire and keep the order they were added in; loop2 feeds loop1 and
    // so goes first.
    EXPECT_THAT(pass(), ElementsAre("plain1", "plain2", "reader", "loop2", "loop1"));
}

}  // namespace
