#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using testing::StartsWith;

/// Seconds from one frame to another at 30 frames per second, as the rig stamps them.
double seconds_between(int from, int to) {
    auto const at = [](int frame) {
        frame_timestamp const time = frame_time(frame);
        return static_cast<double>(time.seconds) + time.microseconds * 1e-6;
    };
    return at(to) - at(from);
}

/// A smoother that only filters: no band, and rates that never bind.
BlockRig filter_only(double half_time = 0.1) {
    return BlockRig("AESmoother", {{"half_time_iir", half_time},
                                   {"hysteresis_limit", 0.0},
                                   {"smoother_min_rate", -1e6},
                                   {"smoother_max_rate", 1e6}});
}

std::optional<float> step(BlockRig& rig, int frame, float exposure) {
    return rig.feed("exp_log2_in", exposure)
        .feed("frame_time_in", frame_time(frame))
        .run()
        .fresh_output<float>("filtered_exposure_log2");
}

/// Where a first-order filter from `from` toward `to` stands after `seconds`.
float filtered(float from, float to, double seconds, double half_time) {
    return static_cast<float>(to + (from - to) * std::exp2(-seconds / half_time));
}

TEST(AESmoother, FollowsAStepByTheHalfTimeThatTheResponsivenessScales) {
    // The tuning's multiplier M is 4: responsiveness 0 is 4 times slower, 100 is 4 times faster.
    for (auto [responsiveness, half_time] : {std::pair{50, 0.1}, {0, 0.4}, {100, 0.025}, {25, 0.25}, {75, 0.0625}}) {
        BlockRig rig = filter_only();
        rig.feed("KIVEL_Responsiveness", responsiveness);
        EXPECT_EQ(step(rig, 0, -5), -5) << responsiveness;
        for (int frame = 1; frame <= 20; ++frame) {
            EXPECT_NEAR(*step(rig, frame, -2), filtered(-5, -2, seconds_between(0, frame), half_time), 1e-5)
                << responsiveness << " at frame " << frame;
        }
    }
}

TEST(AESmoother, AReconfigurationDropsTheResponsivenessUntilTheNextSetting) {
    BlockRig rig = filter_only();
    rig.feed("KIVEL_Responsiveness", 0);  // four times slower
    step(rig, 0, -5);
    rig.reconfigure({});
    // The filter restarts from 0 on a fresh clock, so its first step takes the input whole.
    EXPECT_NEAR(*step(rig, 1, -5), -5, 1e-5);
    for (int frame = 2; frame <= 10; ++frame) {
        EXPECT_NEAR(*step(rig, frame, -2), filtered(-5, -2, seconds_between(1, frame), 0.1), 1e-5) << frame;
    }
}

TEST(AESmoother, PausedItPublishesNothingAndItsClockStands) {
    BlockRig rig = filter_only();
    step(rig, 0, 0);
    rig.feed("pause_ae", true);
    for (int frame = 1; frame <= 5; ++frame) EXPECT_EQ(step(rig, frame, 3), std::nullopt);
    rig.feed("pause_ae", false).run();
    EXPECT_FALSE(rig.published("filtered_exposure_log2"));  // it resumes with the next frame
    EXPECT_NEAR(*step(rig, 6, 3), filtered(0, 3, seconds_between(0, 6), 0.1), 1e-5);
}

TEST(AESmoother, WaitsForAFrameAndAnExposure) {
    BlockRig rig = filter_only();
    EXPECT_FALSE(rig.feed("frame_time_in", frame_time(0)).run().published("filtered_exposure_log2"));
    EXPECT_FALSE(rig.feed("exp_log2_in", 1.0f).run().published("filtered_exposure_log2"));
    EXPECT_EQ(rig.feed("frame_time_in", frame_time(1)).run().fresh_output<float>("filtered_exposure_log2"), 1);
    // The exposure stays on its port: a frame alone runs with it.
    EXPECT_EQ(rig.feed("frame_time_in", frame_time(2)).run().fresh_output<float>("filtered_exposure_log2"), 1);
}

TEST(AESmoother, HysteresisBandMovesOnlyWhenPushedPastAnEdge) {
    // A band 0.4 wide, first placed around the start at 0; the weight says where in the band the output sits.
    for (auto [weight, outputs] : {std::pair{0.0, std::vector<float>{0.6f, 0.6f, 0.5f, -0.3f}},
                                   {0.5, {0.8f, 0.8f, 0.7f, -0.1f}},
                                   {1.0, {1.0f, 1.0f, 0.9f, 0.1f}}}) {
        BlockRig rig("AESmoother", {{"half_time_iir", 0.0},
                                    {"hysteresis_limit", 0.4},
                                    {"hysteresis_weight", weight},
                                    {"smoother_min_rate", -1e6},
                                    {"smoother_max_rate", 1e6}});
        EXPECT_EQ(step(rig, 0, 0), 0);
        std::vector<float> published;
        int frame = 0;
        for (float exposure : {1.0f, 0.9f, 0.5f, -0.3f}) published.push_back(*step(rig, ++frame, exposure));
        EXPECT_THAT(published, testing::Pointwise(testing::FloatNear(1e-6f), outputs)) << weight;
    }
}

TEST(AESmoother, RateLimitHoldsBackOneRunAndRemembersItsInput) {
    BlockRig rig(
        "AESmoother",
        {{"half_time_iir", 0.0}, {"hysteresis_limit", 0.0}, {"smoother_min_rate", -5.0}, {"smoother_max_rate", 5.0}});
    EXPECT_EQ(step(rig, 0, 0), 0);
    float const frame_step = static_cast<float>(seconds_between(0, 1));
    EXPECT_NEAR(*step(rig, 1, 1), 5 * frame_step, 1e-5);
    EXPECT_EQ(step(rig, 2, 1), 1);  // the limiter compares with its last input, which was already 1
    EXPECT_NEAR(*step(rig, 3, -1), 1 - 5 * frame_step, 1e-5);
}

/// Each output lies between the one before and the target, so the exposure never flashes past it.
void expect_only_toward(std::vector<float> const& outputs, float before, float target) {
    for (float output : outputs) {
        EXPECT_LE(std::abs(output - target), std::abs(before - target) + 1e-6f) << output;
        EXPECT_GE((output - target) * (before - target), -1e-6f) << output << " crossed " << target;
        before = output;
    }
}

TEST(AESmoother, AtStartUpAndAfterReconfigurationMovesOnlyTowardItsTarget) {
    BlockRig rig("AESmoother");
    std::vector<float> outputs;
    outputs.reserve(30);
    for (int frame = 0; frame < 30; ++frame) outputs.push_back(*step(rig, frame, -7));
    EXPECT_THAT(outputs, testing::Each(testing::FloatNear(-7, 1e-5f)));  // not even part of the band's width

    // Rise onto -4, so that the band sits below 0, where a reconfiguration puts it, and reconfigure there.
    for (int frame = 30; frame < 45; ++frame) step(rig, frame, -4);
    float const settled = *step(rig, 45, -4);
    rig.reconfigure({{"half_time_iir", 0.12}});
    outputs.clear();
    for (int frame = 46; frame < 60; ++frame) outputs.push_back(*step(rig, frame, -4));
    expect_only_toward(outputs, settled, -4);

    // A reconfiguration that comes with a step goes straight for the new target, not by way of 0.
    rig.reconfigure({{"half_time_iir", 0.08}});
    outputs.clear();
    for (int frame = 60; frame < 90; ++frame) outputs.push_back(*step(rig, frame, -9));
    expect_only_toward(outputs, -4, -9);
    EXPECT_NEAR(outputs.back(), -9, 0.1);
}

TEST(AESmoother, TunedLoopSettlesAThreeStopStepQuicklyAndThenStandsStill) {
    // The analyzer's wanted exposure, with a little jitter, steps up by 3 stops at frame 10.
    BlockRig rig("AESmoother");
    auto const wanted = [](int frame) { return (frame < 10 ? -7.0f : -4.0f) + (frame % 2 ? 0.02f : -0.02f); };
    std::vector<float> outputs;
    outputs.reserve(60);
    for (int frame = 0; frame < 60; ++frame) outputs.push_back(*step(rig, frame, wanted(frame)));

    for (int frame = 10; frame < 60; ++frame) {
        EXPECT_LE(outputs[frame], -4 + 0.2f) << "overshoot at frame " << frame;
        EXPECT_GE(outputs[frame], outputs[frame - 1]) << "turned back at frame " << frame;
    }
    EXPECT_NEAR(outputs[25], -4, 0.1);
    // The jitter alone would move it by about 0.005 stop every frame; what is left is the filter's last creep.
    EXPECT_NEAR(outputs[59], outputs[40], 1e-3);
}

TEST(AESmoother, SkipsAnExposureThatIsNotFiniteAndGoesOnAtTheNextGoodOne) {
    BlockRig rig = filter_only();
    EXPECT_EQ(step(rig, 0, NAN), std::nullopt);
    EXPECT_EQ(step(rig, 1, 2), 2);  // still the first output: the input itself

    for (float invalid : {NAN, INFINITY, -INFINITY}) EXPECT_EQ(step(rig, 2, invalid), std::nullopt) << invalid;
    // The skipped frames ticked no clock: this step spans them.
    EXPECT_NEAR(*step(rig, 3, 4), filtered(2, 4, seconds_between(1, 3), 0.1), 1e-5);
    EXPECT_NEAR(*step(rig, 4, 4), filtered(2, 4, seconds_between(1, 4), 0.1), 1e-5);
}

TEST(AESmoother, LogsTheFirstOfEvery256InvalidExposuresOfAllSmoothers) {
    BlockRig first = filter_only();
    BlockRig second = filter_only();
    take_log();
    // Whatever the shared count stood at, 512 values in a row reach its 0 twice.
    for (int frame = 0; frame < 256; ++frame) {
        step(first, frame, NAN);
        step(second, frame, INFINITY);
    }
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, StartsWith("Invalid exposure value: ")),
                                        Logged(2, StartsWith("Invalid exposure value: "))));
}

TEST(AESmoother, RejectsAHysteresisWeightOutsideZeroToOneAndKeepsWhatWasInForce) {
    for (double weight : {-0.01, 1.01}) {
        EXPECT_THAT(
            [&] {
                BlockRig("AESmoother", {{"hysteresis_weight", weight}});
            },
            Throws<std::invalid_argument>("Hysteresis weight must be between 0.0 and 1.0"));
    }

    BlockRig rig = filter_only();
    step(rig, 0, 1);
    EXPECT_THAT(
        [&] {
            rig.reconfigure({{"half_time_iir", 10.0}, {"hysteresis_weight", 2.0}});
        },
        Throws<std::invalid_argument>("Hysteresis weight must be between 0.0 and 1.0"));
    // The filter neither restarted at 0 nor took the new half time.
    EXPECT_NEAR(*step(rig, 1, 3), filtered(1, 3, seconds_between(0, 1), 0.1), 1e-5);
}

TEST(AESmoother, WiringOnlyFramesStartIt) {
    EXPECT_THAT(BlockRig("AESmoother").inputs(), ElementsAre("(exp_log2_in:float)", "KIVEL_Responsiveness:int",
                                                             "frame_time_in:frame_timestamp", "pause_ae:bool"));
    EXPECT_THAT(BlockRig("AESmoother").outputs(), ElementsAre("filtered_exposure_log2:float"));
}

}  // namespace
