#include <optional>
#include <vector>

#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using Exposures = std::vector<sensor_exposure>;

/// What "out" published in the last run; nothing if it did not.
std::optional<Exposures> forwarded(BlockRig const& rig) {
    if (!rig.published("out")) return std::nullopt;
    auto const elements = rig.output<sensor_exposure_array>("out").span();
    return Exposures(elements.begin(), elements.end());
}

BlockRig& send(BlockRig& rig, Exposures const& exposures) { return rig.feed("in", rig.keep(exposures)); }

TEST(PauseAE, ForwardsWhileNotPausedAndKeepsItsOwnCopy) {
    BlockRig rig("PauseAE");
    Exposures upstream{{0.01f, 2}, {0.001f, 2}};
    rig.feed("in", sensor_exposure_array::of(upstream)).feed("discard_short_in", true).run();
    upstream[0] = {1, 1};
    EXPECT_EQ(forwarded(rig), (Exposures{{0.01f, 2}, {0.001f, 2}}));
    EXPECT_EQ(rig.fresh_output<bool>("discard_short_out"), true);

    rig.feed("control", false).run();
    EXPECT_EQ(forwarded(rig), std::nullopt);
    EXPECT_EQ(forwarded(send(rig, {}).run()), Exposures{});
    rig.withdraw("in").run();  // a trigger without data
    EXPECT_EQ(forwarded(rig), std::nullopt);
}

TEST(PauseAE, PausedFromTheStartFreezesOnceBothOutputsWereSent) {
    BlockRig two("PauseAE");
    two.feed("control", true);
    for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(forwarded(send(two, {{0.01f, 1}, {0.001f, 1}}).run()));
    EXPECT_TRUE(two.feed("discard_short_in", false).run().published("discard_short_out"));
    EXPECT_FALSE(forwarded(send(two, {{0.02f, 1}, {0.002f, 1}}).run()));
    EXPECT_EQ(two.output<sensor_exposure_array>("out").span()[0], sensor_exposure(0.01f, 1));  // what it sent last

    // One exposure has no flag to wait for; an empty array is not one exposure.
    BlockRig one("PauseAE");
    one.feed("control", true);
    EXPECT_TRUE(forwarded(send(one, {}).run()));
    EXPECT_TRUE(forwarded(send(one, {{0.01f, 1}}).run()));
    EXPECT_FALSE(forwarded(send(one, {{0.02f, 1}}).run()));

    // Unfreezing in the trigger that brings a new array forwards it at once; pausing again freezes at once.
    EXPECT_EQ(forwarded(send(one.feed("control", false), {{0.03f, 1}}).run()), (Exposures{{0.03f, 1}}));
    one.reconfigure({});
    EXPECT_FALSE(forwarded(send(one.feed("control", true), {{0.04f, 1}}).run()));
}

TEST(PauseAE, ForwardsADiscardFlagThatChangedWhileFrozenWhenItUnfreezes) {
    BlockRig rig("PauseAE");
    send(rig, {{0.01f, 1}, {0.001f, 1}}).feed("discard_short_in", false).feed("control", true).run();
    rig.feed("discard_short_in", true).run();
    EXPECT_FALSE(rig.published("discard_short_out"));

    // The actuator sends the flag only on a change, so the unfreezing trigger brings none.
    rig.feed("control", false).run();
    EXPECT_EQ(rig.fresh_output<bool>("discard_short_out"), true);
    EXPECT_FALSE(send(rig, {{0.02f, 1}, {0.002f, 1}}).run().published("discard_short_out"));  // sent once

    // A flag that comes with the unfreezing trigger is the newer one.
    rig.feed("control", true).run();
    rig.feed("discard_short_in", false).run();
    rig.feed("discard_short_in", true).feed("control", false).run();
    EXPECT_EQ(rig.fresh_output<bool>("discard_short_out"), true);
}

TEST(PauseAE, Wiring) {
    EXPECT_THAT(BlockRig("PauseAE").inputs(),
                ElementsAre("in:sensor_exposure_array", "discard_short_in:bool", "control:bool"));
    EXPECT_THAT(BlockRig("PauseAE").outputs(), ElementsAre("out:sensor_exposure_array", "discard_short_out:bool"));
}

}  // namespace
