#include "runtime/blocks/circular_buffer.h"
#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr char const* kSecondConsumer = "No support for multiple database consumers for a single producer";

std::string no_producer(int id) { return "No database producer found for block_id=" + std::to_string(id); }

int id_of(BlockRig& producer) { return producer.block().setup({}).getInt("block_id"); }

auto creating(std::string const& type, int id) {
    return [=] { BlockRig const rig(type, {{"block_id", id}}); };
}

void const* address(BlockRig const& rig, std::string const& output) {
    return rig.block().get_outport(output)->get_data();
}

TEST(Mux, ForwardsTheSelectedInputByAddress) {
    BlockRig mux("IntMux", {{"default_select", 7}});
    EXPECT_FALSE(mux.feed("in0", 10).run().published("out"));
    for (int repeat = 0; repeat < 2; ++repeat) EXPECT_EQ(mux.feed("in1", 11).run().fresh_output<int>("out"), 11);
    EXPECT_EQ(address(mux, "out"), mux.block().get_inport("in1")->get_data());

    EXPECT_EQ(mux.feed("select", false).run().fresh_output<int>("out"), 10);
    EXPECT_FALSE(mux.withdraw("select").run().published("out"));
    EXPECT_TRUE(mux.withdraw("in1").feed("select", true).run().published("out"));
    EXPECT_EQ(address(mux, "out"), nullptr);
}

TEST(DeMux, WithdrawsFromTheOutputThatItLeaves) {
    BlockRig demux("HistogramDeMux");
    demux.feed("in", histogram{}).feed("select", false).run();
    EXPECT_NE(address(demux, "out0"), nullptr);

    demux.feed("select", true).run();
    EXPECT_TRUE(demux.published("out0"));
    EXPECT_EQ(address(demux, "out0"), nullptr);
    EXPECT_FALSE(demux.published("out1"));

    demux.feed("in", histogram{}).run();
    EXPECT_FALSE(demux.published("out0"));
    EXPECT_EQ(address(demux, "out1"), demux.block().get_inport("in")->get_data());
}

TEST(Store, KeepsTheNewestValueOfTheLastHundredWorkPackages) {
    BlockRig store("IntStore");
    BlockRig retrieve("IntRetrieve", {{"block_id", id_of(store)}});
    auto const stored = [&](int id) {
        return retrieve.feed("workpackage_id", workpackage_id{id}).run().fresh_output<int>("data_out");
    };

    store.feed("workpackage_id", workpackage_id{-1}).run();
    EXPECT_EQ(stored(-1), std::nullopt);
    store.feed("data_in", 1).run();
    store.feed("workpackage_id", workpackage_id{7}).run();
    EXPECT_EQ(stored(7), 1);
    store.feed("data_in", 2).run();
    EXPECT_EQ(stored(7), 2);

    // Three slots are taken, two of them by package 7, which goes with the older one.
    for (int id = 100; id < 197; ++id) store.feed("workpackage_id", workpackage_id{id}).run();
    EXPECT_EQ(stored(-1), 1);
    store.feed("workpackage_id", workpackage_id{197}).run();
    EXPECT_EQ(stored(-1), std::nullopt);
    EXPECT_EQ(stored(7), 2);
    store.feed("workpackage_id", workpackage_id{198}).run();
    EXPECT_EQ(stored(7), std::nullopt);

    store.destroy();
    EXPECT_EQ(stored(198), 2);
    EXPECT_FALSE(retrieve.withdraw("workpackage_id").run().published("data_out"));
}

TEST(Store, IdsArePerTypeAndAProducerHasOneConsumer) {
    BlockRig first("FloatStore");
    BlockRig second("FloatStore");
    BlockRig other("BoolStore");
    EXPECT_THAT((std::array{id_of(first), id_of(second), id_of(other)}), ElementsAre(0, 1, 0));
    EXPECT_THAT(creating("FloatRetrieve", 7), Throws<std::runtime_error>(no_producer(7)));

    BlockRig consumer("FloatRetrieve", {{"block_id", 1}});
    EXPECT_THAT(creating("FloatRetrieve", 1), Throws<std::runtime_error>(kSecondConsumer));
    consumer.destroy();
    EXPECT_THAT(creating("FloatRetrieve", 1), Throws<std::runtime_error>(no_producer(1)));

    BlockRig heir("FloatStore");
    EXPECT_EQ(id_of(heir), 1);
    second.destroy();
    EXPECT_NO_THROW(creating("FloatRetrieve", 1)()) << "the id's former owner took the new entry with it";
}

TEST(StoreRetrieve, PairsItsOwnChildren) {
    BlockRig one("WeberCurveStoreRetrieve", {{"block_id", 5}});
    BlockRig two("WeberCurveStoreRetrieve");
    EXPECT_THAT(one.inputs(), ElementsAre("data_in:weber_curve", "workpackage_id_store:workpackage_id",
                                          "workpackage_id_retrieve:workpackage_id"));

    one.feed("data_in", weber_curve{{0, 4}, {0, 2}}).feed("workpackage_id_store", workpackage_id{3}).run();
    one.feed("data_in", weber_curve{}).feed("workpackage_id_store", workpackage_id{4}).run();
    one.feed("workpackage_id_retrieve", workpackage_id{3}).run();
    EXPECT_THAT(one.output<weber_curve>("data_out").x, ElementsAre(0, 4));
    EXPECT_FALSE(two.feed("workpackage_id_retrieve", workpackage_id{3}).run().published("data_out"));
}

TEST(CircularBuffer, ADuplicateKeyReplacesTheValueAndThrows) {
    CircularBuffer<unsigned, int> buffer(4);
    buffer.insert(4294967295U, 1);
    EXPECT_THAT([&] { buffer.insert(4294967295U, 2); },
                Throws<std::runtime_error>("CircularBuffer: already has key 4294967295"));
    EXPECT_THAT(buffer.find(4294967295U), testing::Pointee(2));
}

TEST(Fifo, PassesTheLastHundredValuesInOrder) {
    BlockRig in("IntFifoIn");
    BlockRig out("IntFifoOut", {{"block_id", id_of(in)}});
    auto const take = [&] { return out.feed("workpackage_id", workpackage_id{}).run().fresh_output<int>("data_out"); };

    for (int value = 0; value <= 100; ++value) in.feed("data_in", value).run();
    in.withdraw("data_in").run();
    for (int value = 1; value <= 100; ++value) ASSERT_EQ(take(), value);
    EXPECT_EQ(take(), std::nullopt);
}

TEST(Fifo, IdsAreNeverFreed) {
    BlockRig in("IntFifoIn");
    int const id = id_of(in);
    in.recreate();
    EXPECT_EQ(id_of(in), id + 1);
    EXPECT_THAT(creating("IntFifoOut", id), Throws<std::runtime_error>(kSecondConsumer));
    EXPECT_THAT(creating("IntFifoOut", id + 2), Throws<std::runtime_error>(no_producer(id + 2)));
}

TEST(RegMerge, JoinsWhateverItsInputsHoldInTheirOrder) {
    BlockRig merge("RegMerge", {{"nbr_inputs", 3}});
    EXPECT_THAT(merge.inputs(), ElementsAre("regs0_in:reglist", "regs1_in:reglist", "regs2_in:reglist"));
    RegisterField const a{0x20, 1, 0, 3, 0};
    RegisterField const b{0x10, 2, 0, 3, 1};

    EXPECT_THAT(merge.withdraw("regs1_in").run().fresh_output<reglist>("regs_out"), testing::Optional(IsEmpty()));
    merge.feed("regs2_in", reglist{b}).run();
    EXPECT_THAT(merge.feed("regs0_in", reglist{a, b}).run().output<reglist>("regs_out"), ElementsAre(a, b, b));
    EXPECT_THAT(BlockRig("RegMerge", {{"nbr_inputs", -1}}).inputs(), IsEmpty());
}

}  // namespace
