#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/exposure/actuators/actuator_rig.h"

namespace {

using testing::_;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

exp_curve held(exp_curve curve = kPowersOfTwo) {
    curve.hold = true;
    return curve;
}

/// On `kPowersOfTwo` the short exposure is discarded above 2^-6, and taken back below 2^-7.
BlockRig dol() {
    return BlockRig("DOLExposureActuator", {{"max_time_short", 1.0 / 256},
                                            {"max_gain_short", 16},
                                            {"drop_short_gain_limit", 4},
                                            {"drop_short_time_limit", 1.0 / 256},
                                            {"discard_short_hysteresis", 2},
                                            {"min_time_short", 0.0001}});
}

Vestra::Settings record(std::vector<double> times, std::vector<double> gains, bool discard = false) {
    return {{"time", std::move(times)}, {"gain", std::move(gains)}, {"discard_short", discard}};
}

/// The stored pairs, and the discard state.
std::pair<std::vector<sensor_exposure>, bool> stored(BlockRig const& rig) {
    Vestra::Settings const kept = rig.store().load("exp_hold");
    std::vector<double> const times = kept.getDoubleVector("time");
    std::vector<double> const gains = kept.getDoubleVector("gain");
    std::vector<sensor_exposure> pairs;
    for (std::size_t i = 0; i < times.size() && i < gains.size(); ++i) {
        pairs.emplace_back(static_cast<float>(times[i]), static_cast<float>(gains[i]));
    }
    return {pairs, kept.getBool("discard_short")};
}

TEST(HeldExposure, ComesBackWhenTheBlockIsCreatedAgainDuringTheHold) {
    BlockRig rig = dol();
    rig.feed("exp_curve_in", kPowersOfTwo);
    step(rig, 0, -5.9f);  // the short exposure is discarded
    float const gain = std::exp2(0.1f);
    rig.feed("exp_curve_in", held()).run();
    auto const held_pairs = ElementsAre(Exposure(1.f / 32, gain), Exposure(0.0001f, gain));
    EXPECT_THAT(stored(rig), testing::Pair(held_pairs, true));
    EXPECT_THAT(published_exposures(step(rig, 1, -9)), held_pairs);

    rig.recreate();
    EXPECT_EQ(rig.feed("exp_curve_in", held()).run().fresh_output<bool>("discard_short_out"), true);
    EXPECT_THAT(published_exposures(step(rig, 2, -9)), held_pairs);
    rig.destroy();  // while holding: the record stays as it was
    EXPECT_THAT(stored(rig), testing::Pair(held_pairs, true));

    rig.recreate();
    rig.feed("exp_curve_in", held()).run().feed("exp_curve_in", kPowersOfTwo);
    EXPECT_THAT(published_exposures(step(rig, 3, -9)), ElementsAre(Exposure(1.f / 256, 1), Exposure(1.f / 512, 1)));
    EXPECT_EQ(rig.fresh_output<bool>("discard_short_out"), false);
    rig.destroy();  // not holding: the pairs last published
    EXPECT_THAT(stored(rig), testing::Pair(ElementsAre(Exposure(1.f / 256, 1), Exposure(1.f / 512, 1)), false));
}

TEST(HeldExposure, ABlockThatNeverComputedLeavesTheRecordAlone) {
    BlockRig rig("SingleExposureActuator");
    Vestra::Settings const kept = record({0.02}, {2});
    rig.store().store("exp_hold", kept);
    rig.recreate();
    rig.feed("exp_curve_in", kPowersOfTwo).feed("frame_time_in", frame_time(0)).run();
    step(rig, 1, NAN);
    rig.destroy();
    EXPECT_EQ(rig.store().load("exp_hold"), kept);
}

TEST(HeldExposure, TheLastStoredEntriesBecomeThePairs) {
    struct Case {
        char const* type;
        std::vector<double> times;
        std::vector<sensor_exposure> expected;
    };
    for (Case const& c : {Case{"SingleExposureActuator", {0.01, 0.02}, {{0.02f, 3}}},
                          Case{"DOLExposureActuator", {0.01}, {{0.01f, 1}, {0.01f, 1}}},
                          Case{"DOLExposureActuator", {0.01, 0.02, 0.004}, {{0.02f, 3}, {0.004f, 5}}}}) {
        BlockRig rig(c.type);
        std::vector<double> const gains{1, 3, 5};
        rig.store().store("exp_hold", record(c.times, {gains.begin(), gains.begin() + c.times.size()}));
        rig.feed("exp_curve_in", held());
        std::vector<sensor_exposure> const out = published_exposures(step(rig, 0, -9));
        ASSERT_EQ(out.size(), c.expected.size()) << c.type;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_THAT(out[i], Exposure(c.expected[i].time, c.expected[i].gain)) << c.type << ' ' << i;
        }
    }
}

TEST(HeldExposure, AFailedRestoreChangesNothingAndDoesNotHold) {
    std::vector<std::pair<std::optional<Vestra::Settings>, std::string>> const cases{
        {std::nullopt, ""},
        {record({0.02, 0.01}, {2}, true), "' reason: 'time and gain vector size mismatch (2 != 1)'\n"},
        {record({}, {}, true), "' reason: 'time and gain vectors are empty'\n"},
        {record({0.02, -0.01}, {2, 2}, true), ""},
        {record({0.02, 0.01}, {2, 0}, true), ""},
        {record({0.02, 1e300}, {2, 2}, true), ""},
        {Vestra::Settings{{"time", {0.02}}, {"gain", {2.0}}}, ""},
    };
    for (auto const& [bad, reason] : cases) {
        BlockRig rig = dol();
        if (bad) rig.store().store("exp_hold", *bad);
        take_log();
        rig.feed("exp_curve_in", held()).run();
        EXPECT_FALSE(rig.published("discard_short_out"));
        EXPECT_THAT(take_log(), ElementsAre(Logged(1, "Failed to retrieve stored exposure.\n"),
                                            Logged(4, HasSubstr("Failed to load file 'exp_hold' in pstore '" +
                                                                rig.store().get_path() + reason))));

        // Not holding: the block computes, and the short exposure is still in use, even where a restored discard
        // would have stayed.
        EXPECT_THAT(published_exposures(step(rig, 0, -6.5f)),
                    ElementsAre(Exposure(1.f / 64, 1), Exposure(1.f / 256, std::exp2(1.5f))));
        EXPECT_EQ(rig.fresh_output<bool>("discard_short_out"), false);
    }
}

TEST(HeldExposure, AFailedStoreStillHolds) {
    BlockRig rig("SingleExposureActuator");
    rig.feed("exp_curve_in", kPowersOfTwo);
    step(rig, 0, -7);
    rig.break_store();
    take_log();
    rig.feed("exp_curve_in", held()).run();
    EXPECT_THAT(take_log(), ElementsAre(Logged(1, "Failed to store exposure.\n"),
                                        Logged(4, HasSubstr("Failed to save file 'exp_hold' in pstore '"))));
    EXPECT_THAT(published_exposures(step(rig, 1, -3)), ElementsAre(Exposure(1.f / 128, 1)));
}

}  // namespace
