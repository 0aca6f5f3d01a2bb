#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "tests/exposure/actuators/actuator_rig.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// On `kPowersOfTwo` the short exposure reaches its gain limit 4 at 2^-6 at most (1/256 s at gain 4): the threshold
/// is -6, it is taken back below -7, and from -7 on the long exposure joins it.
Vestra::Settings wdr(Vestra::Settings const& overrides = {}) {
    Vestra::Settings config{{"max_time_short", 1.0 / 256},   {"max_gain_short", 16},
                            {"drop_short_gain_limit", 4},    {"drop_short_time_limit", 1.0 / 256},
                            {"discard_short_hysteresis", 2}, {"drop_short_margin", 0.5},
                            {"max_total_short_gain", 16},    {"min_gain_long", 1},
                            {"min_time_short", 0.0001},      {"frame_time", 0.04},
                            {"swap_exposures", false}};
    config += overrides;
    return config;
}

BlockRig two(std::string const& type, Vestra::Settings const& overrides = {}) { return BlockRig(type, wdr(overrides)); }

std::optional<bool> discard_state(BlockRig const& rig) { return rig.fresh_output<bool>("discard_short_out"); }

TEST(TwoExposureActuators, StartWithTwoEqualExposures) {
    for (char const* type : {"DualExposureActuator", "DOLExposureActuator", "SimultaneousExposureActuator"}) {
        BlockRig rig(type, wdr());
        EXPECT_THAT(published_exposures(rig), ElementsAre(Exposure(1.f / 120, 1), Exposure(1.f / 120, 1))) << type;
        EXPECT_THAT(rig.inputs(),
                    ElementsAre("exposure_short_log2:float", "exp_curve_in:exp_curve", "median_in:float",
                                "frame_time_in:frame_timestamp", "mae_max_exptime_in:float", "ef_log2_in:float"))
            << type;
        EXPECT_THAT(rig.outputs(), ElementsAre("mae_compensation_status_out:bool",
                                               "sensor_exposure_out:sensor_exposure_array", "discard_short_out:bool"))
            << type;
    }
}

TEST(TwoExposureActuators, FollowTheCurveTheExposureFactorApart) {
    BlockRig rig = two("DOLExposureActuator");
    rig.feed("exp_curve_in", kPowersOfTwo);
    EXPECT_THAT(published_exposures(step(rig, 0, -9)),  // twice the short exposure until a factor arrives
                ElementsAre(Exposure(1.f / 256, 1), Exposure(1.f / 512, 1)));
    EXPECT_EQ(discard_state(rig), false);  // a first state, though nothing is discarded

    rig.feed("ef_log2_in", -0.5f);
    EXPECT_THAT(published_exposures(step(rig, 1, -9)), ElementsAre(Exposure(1.f / 512, 1), Exposure(1.f / 512, 1)));
    EXPECT_FALSE(discard_state(rig));

    rig.feed("ef_log2_in", 2.f).feed("frame_time_in", frame_time(2)).run();  // a factor alone publishes nothing
    EXPECT_THAT(published_exposures(rig), IsEmpty());
    rig.reconfigure({{"swap_exposures", true}});
    EXPECT_THAT(published_exposures(step(rig, 3, -9)), ElementsAre(Exposure(1.f / 512, 1), Exposure(1.f / 128, 1)));
    // The debug values go by the published order: "short" is the second pair, here the long exposure.
    EXPECT_THAT(debug_value<float>("ae_act_short_time_out"), testing::Optional(testing::FloatEq(1.f / 128)));
    EXPECT_THAT(debug_value<float>("ae_act_long_time_out"), testing::Optional(testing::FloatEq(1.f / 512)));
    EXPECT_THAT(debug_value<float>("ae_act_ef_out"), testing::Optional(testing::FloatEq(0.25f)));
}

TEST(TwoExposureActuators, ANonFiniteFactorPublishesNothingAndIsForgotten) {
    BlockRig rig = two("DOLExposureActuator");
    rig.feed("exp_curve_in", kPowersOfTwo);
    for (float bad : {NAN, INFINITY}) {
        rig.feed("ef_log2_in", bad);
        EXPECT_THAT(published_exposures(step(rig, 0, -9)), IsEmpty()) << bad;
    }
    EXPECT_THAT(published_exposures(step(rig, 1, -9)), ElementsAre(Exposure(1.f / 256, 1), Exposure(1.f / 512, 1)));
}

TEST(TwoExposureActuators, DiscardTheShortExposureAboveTheThresholdWithHysteresis) {
    BlockRig rig = two("SimultaneousExposureActuator");
    rig.feed("exp_curve_in", kPowersOfTwo);
    int frame = 0;
    for (auto [wanted, state] : {std::pair{-9.f, std::optional(false)},
                                 {-6.f, std::optional<bool>()},
                                 {-5.9f, std::optional(true)},
                                 {-6.5f, std::optional<bool>()},
                                 {-7.f, std::optional<bool>()},
                                 {-7.1f, std::optional(false)}}) {
        EXPECT_EQ(discard_state(step(rig, frame++, wanted)), state) << wanted;
        if (wanted == -5.9f) {
            // The long exposure alone, 2^-4.9, and the short one repeats it.
            sensor_exposure const alone{1.f / 32, std::exp2(0.1f)};
            EXPECT_THAT(published_exposures(rig),
                        ElementsAre(Exposure(alone.time, alone.gain), Exposure(alone.time, alone.gain)));
        }
    }
}

TEST(TwoExposureActuators, LimitTheFactorByTheShortGainAndJoinTheShortExposureNearTheThreshold) {
    BlockRig limited = two("DOLExposureActuator", {{"max_total_short_gain", 2}});
    limited.feed("exp_curve_in", kPowersOfTwo);
    limited.feed("ef_log2_in", 3.f);
    EXPECT_THAT(published_exposures(step(limited, 0, -9))[0], Exposure(1.f / 256, 1));
    limited.reconfigure({{"debug.disable_ef_limit", true}});
    EXPECT_THAT(published_exposures(step(limited, 1, -9))[0], Exposure(1.f / 64, 1));

    BlockRig rig = two("DOLExposureActuator");
    rig.feed("exp_curve_in", kPowersOfTwo);
    rig.feed("ef_log2_in", 2.f);
    for (auto [wanted, long_time] : {std::pair{-7.f, 1.f / 32}, {-6.5f, std::exp2(-5.5f)}, {-6.f, 1.f / 64}}) {
        EXPECT_THAT(published_exposures(step(rig, 0, wanted))[0], Exposure(long_time, 1)) << wanted;
    }
    EXPECT_THAT(published_exposures(rig)[1], Exposure(1.f / 256, 4));  // at its longest time
}

TEST(TwoExposureActuators, TakeAFactorLimitThatGivesNoFiniteLimitAsNoLimit) {
    // With a factor of 2^5 at 2^-9 the long exposure wants 2^-4. A limit of 16 holds it at 2^-5, 16 times the short
    // exposure at gain 1; these limits put no bound on the logarithm, and so none on the exposure.
    for (char const* type : {"DualExposureActuator", "DOLExposureActuator", "SimultaneousExposureActuator"}) {
        for (float limit : {-1.f, -16.f, NAN, INFINITY, -INFINITY}) {
            std::string const where = std::string(type) + ", " + std::to_string(limit);
            BlockRig rig = two(type, {{"max_total_short_gain", limit}});
            BlockRig off = two(type, {{"debug.disable_ef_limit", true}});
            for (BlockRig* each : {&rig, &off}) each->feed("exp_curve_in", kPowersOfTwo).feed("ef_log2_in", 5.f);
            EXPECT_FLOAT_EQ(published_exposures(step(rig, 0, -9)).at(0).exposure(), 1.f / 16) << where;
            step(off, 0, -9);
            int frame = 0;
            for (float wanted : {-8.f, -7.f, -6.5f, -5.f, -7.5f, -10.f}) {
                ++frame;
                EXPECT_EQ(published_exposures(step(rig, frame, wanted)), published_exposures(step(off, frame, wanted)))
                    << where << ", wanted " << wanted;
            }
        }
        BlockRig limited = two(type);
        limited.feed("exp_curve_in", kPowersOfTwo).feed("ef_log2_in", 5.f);
        EXPECT_FLOAT_EQ(published_exposures(step(limited, 0, -9)).at(0).exposure(), 1.f / 32) << type;
    }
}

TEST(TwoExposureActuators, KeepTheLongTimeWithinTheFrameAndTheShortTimeWithinTheLongOne) {
    BlockRig capped = two("DOLExposureActuator", {{"frame_time", 1.0 / 64}});
    capped.feed("exp_curve_in", kPowersOfTwo);
    capped.feed("ef_log2_in", 3.f);
    EXPECT_THAT(published_exposures(step(capped, 0, -8)), ElementsAre(Exposure(1.f / 64, 2), Exposure(1.f / 256, 1)));

    // The long gain starts at 4: at the start of the curve the long time is the shorter one.
    BlockRig floored = two("DOLExposureActuator", {{"min_gain_long", 4}});
    floored.feed("exp_curve_in", kPowersOfTwo);
    floored.feed("ef_log2_in", 0.f);
    EXPECT_THAT(published_exposures(step(floored, 0, -8.5f)),
                ElementsAre(Exposure(1.f / 1024, 4), Exposure(1.f / 1024, std::exp2(1.5f))));
}

TEST(TwoExposureActuators, SplitTheLongExposureEachAfterItsSensorOnceTheShortOneIsDiscarded) {
    // The short exposure cannot reach the curve's start: it is discarded at once and for good.
    exp_curve const linear{{0.001f, 0.1f}, {1, 1}};
    Vestra::Settings const never_short{{"max_time_short", 0.0005}, {"min_time_short", 0.005}};
    struct Case {
        char const* type;
        float time;
        sensor_exposure long_place;
        sensor_exposure short_place;
    };
    for (Case const& c : {Case{"DualExposureActuator", 0.015f, {0.015f, 1}, {0.005f, 1}},
                          Case{"DualExposureActuator", 0.03f, {0.02f, 1}, {0.01f, 1}},
                          Case{"DualExposureActuator", 0.05f, {0.025f, 1}, {0.025f, 1}},
                          Case{"DOLExposureActuator", 0.03f, {0.03f, 1}, {0.005f, 1}},
                          Case{"SimultaneousExposureActuator", 0.03f, {0.03f, 1}, {0.03f, 1}}}) {
        BlockRig rig = two(c.type, never_short);
        rig.feed("exp_curve_in", linear);
        rig.feed("ef_log2_in", 0.f);
        EXPECT_THAT(published_exposures(step(rig, 0, std::log2(c.time))),
                    ElementsAre(Exposure(c.long_place.time, c.long_place.gain),
                                Exposure(c.short_place.time, c.short_place.gain)))
            << c.type << ' ' << c.time;
        EXPECT_EQ(discard_state(rig), true);

        rig.reconfigure({{"frame_time", 0.04}});  // still half of it for the dual actuator
        EXPECT_THAT(published_exposures(step(rig, 1, std::log2(c.time)))[0],
                    Exposure(c.long_place.time, c.long_place.gain));
    }
}

TEST(TwoExposureActuators, FlickerQuantisationNeverLiftsTheShortTimeBeyondItsLimit) {
    // A flicker-reduced curve; the short exposure is cut to 0.002 s at gain 6, short of one interval of 0.01 s.
    exp_curve const reduced{{0.001f, 0.03f, 0.03f}, {1, 1, 8}, 50, true, false};
    BlockRig rig = two("DOLExposureActuator", {{"max_time_short", 0.002},
                                               {"max_gain_short", 64},
                                               {"drop_short_gain_limit", 64},
                                               {"drop_short_time_limit", 1}});
    rig.feed("exp_curve_in", reduced);
    EXPECT_THAT(published_exposures(step(rig, 0, std::log2(0.012f))),
                ElementsAre(Exposure(0.02f, 1.2f), Exposure(0.002f, 6)));
    EXPECT_THAT(debug_value<float>("ae_act_short_time_out"), testing::Optional(testing::FloatEq(0.002f)));
    EXPECT_THAT(debug_value<float>("ae_act_long_time_out"), testing::Optional(testing::FloatEq(0.02f)));
}

TEST(TwoExposureActuators, FlickerQuantisationNeverLiftsTheLongTimeBeyondTheFrame) {
    // At 120 frames a second one interval of 50 Hz light, 0.01 s, is longer than the frame; the curve ends there.
    exp_curve const reduced{{0.001f, 1.f / 120, 1.f / 120}, {1, 1, 8}, 50, true, false};
    Vestra::Settings const at_120{{"frame_time", 1.0 / 120}};
    Vestra::Settings long_short_limit = at_120;
    long_short_limit +=
        {{"max_time_short", 0.02}, {"max_gain_short", 64}, {"drop_short_gain_limit", 64}, {"drop_short_time_limit", 1}};
    struct Case {
        char const* type;
        Vestra::Settings overrides;
        float short_exposure;
        float ef_log2;
        sensor_exposure long_place;
        sensor_exposure short_place;
    };
    // A long exposure of 1/64 lies at the curve's end, 1/120 s at gain 120/64, and stays there. With a short time
    // limit of 0.02 s the short exposure could take a whole interval, but not beyond the long time.
    for (Case const& c :
         {Case{"DualExposureActuator", {{"frame_time", 1.0 / 60}}, 1.f / 256, 2, {1.f / 120, 1.875f}, {1.f / 256, 1}},
          Case{"DOLExposureActuator", at_120, 1.f / 256, 2, {1.f / 120, 1.875f}, {1.f / 256, 1}},
          Case{"SimultaneousExposureActuator", at_120, 1.f / 256, 2, {1.f / 120, 1.875f}, {1.f / 256, 1}},
          Case{"DOLExposureActuator", long_short_limit, 0.012f, 1, {1.f / 120, 2.88f}, {1.f / 120, 1.44f}}}) {
        BlockRig rig = two(c.type, c.overrides);
        rig.feed("exp_curve_in", reduced);
        rig.feed("ef_log2_in", c.ef_log2);
        EXPECT_THAT(published_exposures(step(rig, 0, std::log2(c.short_exposure))),
                    ElementsAre(Exposure(c.long_place.time, c.long_place.gain),
                                Exposure(c.short_place.time, c.short_place.gain)))
            << c.type << ' ' << c.short_exposure;
        EXPECT_EQ(discard_state(rig), false) << c.type;
    }
}

TEST(ExposureActuators, AFlickerFrequencyThatGivesNoPositiveIntervalReachesNoSensorAndChangesNothing) {
    // On the steady curve the short exposure is discarded above -6 and taken back below -7. Every time exceeds the
    // motion limit; its status is due once a second, and the two-exposure actuators give it only for both exposures.
    struct Step {
        int frame;
        bool flickering;
        float wanted;
        std::optional<bool> discard;
        std::optional<bool> single_status;
        std::optional<bool> two_status;
    };
    std::vector<Step> const steps{{0, false, -9, false, true, true},
                                  {30, true, -5.9f, {}, {}, {}},
                                  {31, false, -5.9f, true, true, {}},
                                  {60, true, -9, {}, {}, {}},
                                  {61, false, -9, false, true, true}};
    for (char const* type :
         {"SingleExposureActuator", "DualExposureActuator", "DOLExposureActuator", "SimultaneousExposureActuator"}) {
        bool const two_exposures = std::string(type) != "SingleExposureActuator";
        for (float frequency : {NAN, -50.f, 0.f}) {
            exp_curve flickering = kPowersOfTwo;
            flickering.suppress_flicker = true;
            flickering.flicker_frequency = frequency;
            BlockRig rig(type, two_exposures ? wdr() : Vestra::Settings{});
            rig.feed("mae_max_exptime_in", 0.f);
            for (Step const& s : steps) {
                rig.feed("exp_curve_in", s.flickering ? flickering : kPowersOfTwo);
                std::string const where =
                    std::string(type) + ' ' + std::to_string(frequency) + " frame " + std::to_string(s.frame);
                if (s.flickering && frequency == 0) {
                    EXPECT_THAT([&] { step(rig, s.frame, s.wanted); },
                                Throws<std::runtime_error>(
                                    "Exposure curve has no flicker frequency, flicker interval is undefined"))
                        << where;
                } else {
                    EXPECT_NO_THROW(step(rig, s.frame, s.wanted)) << where;
                }
                EXPECT_EQ(rig.published("sensor_exposure_out"), !s.flickering) << where;
                EXPECT_EQ(rig.fresh_output<bool>("mae_compensation_status_out"),
                          two_exposures ? s.two_status : s.single_status)
                    << where;
                if (two_exposures) {
                    EXPECT_EQ(discard_state(rig), s.discard) << where;
                }
            }
        }
    }
}

TEST(TwoExposureActuators, TheDebugOverrideForcesPairsAndStateWhateverTheOrder) {
    BlockRig rig = two("DOLExposureActuator", {{"swap_exposures", true},
                                               {"debug.override_enabled", true},
                                               {"debug.override_time_long", 0.02},
                                               {"debug.override_gain_long", 2},
                                               {"debug.override_time_short", 0.001},
                                               {"debug.override_gain_short", 4},
                                               {"debug.override_drop_short_value", true}});
    rig.feed("exp_curve_in", kPowersOfTwo);
    EXPECT_THAT(published_exposures(step(rig, 0, -9)), ElementsAre(Exposure(0.02f, 2), Exposure(0.001f, 4)));
    EXPECT_EQ(discard_state(rig), true);
}

TEST(TwoExposureActuators, RefuseMarginsAndLimitsOutsideTheirRangesAndKeepTheFormerOnes) {
    for (auto [key, value, message] :
         {std::tuple{"discard_short_hysteresis", 0.99, "discard_short_hysteresis should be >=1.0"},
          {"drop_short_margin", 0.0, "drop_short_margin should be >0.0 and <1.0"},
          {"drop_short_margin", 1.0, "drop_short_margin should be >0.0 and <1.0"},
          {"drop_short_margin", 1.5, "drop_short_margin should be >0.0 and <1.0"},
          {"drop_short_gain_limit", 0.5, "drop_short_gain_limit must be >= 1"}}) {
        EXPECT_THAT(
            [&] {
                BlockRig("DualExposureActuator", wdr({{key, value}}));
            },
            Throws<std::invalid_argument>(message))
            << key << ' ' << value;
    }

    BlockRig rig = two("DOLExposureActuator");
    rig.feed("exp_curve_in", kPowersOfTwo);
    EXPECT_THROW(rig.reconfigure({{"swap_exposures", true}, {"drop_short_margin", 1}}), std::invalid_argument);
    EXPECT_THAT(published_exposures(step(rig, 0, -9)), ElementsAre(Exposure(1.f / 256, 1), Exposure(1.f / 512, 1)));
}

/// What an actuator publishes on `kPowersOfTwo` for a wanted (short) exposure, before any exposure factor.
std::vector<sensor_exposure> publishes_at(BlockRig& rig, int frame, float wanted_log2) {
    rig.feed("exp_curve_in", kPowersOfTwo);
    return published_exposures(step(rig, frame, wanted_log2));
}

TEST(ExposureActuators, RefuseAtOnceKeysWithWhichNoPairCouldReachTheSensorAndKeepTheFormerConfiguration) {
    struct Row {
        char const* type;
        Vestra::Settings config;
        char const* message;  ///< empty where the value is odd but pairs still go out
    };
    Vestra::Settings const overriding{{"debug.override_enabled", true}};
    auto const with = [](Vestra::Settings settings, Vestra::Settings const& more) { return settings += more; };
    std::vector<Row> const rows{
        // A discarded short exposure takes this time: the sensor takes no time that is not positive.
        {"DOLExposureActuator", {{"min_time_short", 0.0}}, "actuator: min_time_short must be finite and above 0"},
        {"DOLExposureActuator", {{"min_time_short", -1.0}}, "actuator: min_time_short must be finite and above 0"},
        {"DOLExposureActuator", {{"min_time_short", NAN}}, "actuator: min_time_short must be finite and above 0"},
        {"DOLExposureActuator", {{"min_time_short", INFINITY}}, "actuator: min_time_short must be finite and above 0"},
        {"DOLExposureActuator", {{"min_time_short", -INFINITY}}, "actuator: min_time_short must be finite and above 0"},
        // The dual sensor's second exposure is at least this long.
        {"DualExposureActuator", {{"min_time_short", 0.0}}, "actuator: min_time_short must be finite and above 0"},
        {"DualExposureActuator", {{"min_time_short", NAN}}, "actuator: min_time_short must be finite and above 0"},
        {"DualExposureActuator", {{"min_time_short", INFINITY}}, "actuator: min_time_short must be finite and above 0"},
        // The simultaneous sensor repeats the long exposure instead.
        {"SimultaneousExposureActuator", {{"min_time_short", 0.0}}, ""},
        // A limit of no gain holds the long exposure at the curve's start while both are in use.
        {"DOLExposureActuator", {{"max_total_short_gain", 0.0}}, "actuator: max_total_short_gain must be other than 0"},
        {"SimultaneousExposureActuator",
         {{"max_total_short_gain", -0.0}},
         "actuator: max_total_short_gain must be other than 0"},
        {"DualExposureActuator", {{"max_total_short_gain", -1.0}}, ""},  // no limit, as below
        {"DOLExposureActuator", {{"max_total_short_gain", 0.0}, {"debug.disable_ef_limit", true}}, ""},
        // Every gain of the long curve up to this one becomes it.
        {"DualExposureActuator", {{"min_gain_long", NAN}}, "actuator: min_gain_long must be a number below infinity"},
        {"SimultaneousExposureActuator",
         {{"min_gain_long", INFINITY}},
         "actuator: min_gain_long must be a number below infinity"},
        {"DOLExposureActuator", {{"min_gain_long", 0.0}}, ""},
        // Kept in use by force, the short exposure's time is cut to this one.
        {"DOLExposureActuator",
         {{"max_time_short", 0.0}, {"debug.override_drop_short_enabled", true}},
         "actuator: max_time_short must be above 0 while the short exposure is kept by force"},
        {"DOLExposureActuator", {{"max_time_short", 0.0}}, ""},  // the short exposure is always discarded
        // The override pairs are published as they stand, once the sensor's floats.
        {"SingleExposureActuator", with(overriding, {{"debug.override_time_long", 0.0}}),
         "actuator: debug.override_time_long must be finite and above 0"},
        {"SingleExposureActuator", with(overriding, {{"debug.override_gain_long", NAN}}),
         "actuator: debug.override_gain_long must be finite and above 0"},
        {"SingleExposureActuator", with(overriding, {{"debug.override_time_short", 0.0}}), ""},
        {"DOLExposureActuator", with(overriding, {{"debug.override_time_long", 1e39}}),
         "actuator: debug.override_time_long must be finite and above 0"},
        {"DOLExposureActuator", with(overriding, {{"debug.override_time_short", -1.0}}),
         "actuator: debug.override_time_short must be finite and above 0"},
        {"DualExposureActuator", with(overriding, {{"debug.override_gain_short", INFINITY}}),
         "actuator: debug.override_gain_short must be finite and above 0"},
        {"DOLExposureActuator", {{"debug.override_gain_short", 0.0}}, ""},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Row const& row = rows[i];
        bool const single = std::string(row.type) == "SingleExposureActuator";
        Vestra::Settings const base = single ? Vestra::Settings{} : wdr();
        std::string const where = std::string(row.type) + ", row " + std::to_string(i);
        if (*row.message == '\0') {
            // Both exposures at 2^-9 and 2^-8; at 2^-5 the short one is discarded.
            BlockRig taken(row.type, with(base, row.config), "actuator");
            EXPECT_THAT(publishes_at(taken, 0, -9), testing::Not(IsEmpty())) << where;
            EXPECT_THAT(publishes_at(taken, 1, -5), testing::Not(IsEmpty())) << where;
            continue;
        }
        EXPECT_THAT([&] { BlockRig(row.type, with(base, row.config), "actuator"); },
                    Throws<std::invalid_argument>(row.message))
            << where;

        // Refused together with a change that would show, the block goes on as it was.
        testing::Matcher<std::vector<sensor_exposure>> const as_before =
            single ? testing::Matcher<std::vector<sensor_exposure>>(ElementsAre(Exposure(1.f / 512, 1)))
                   : ElementsAre(Exposure(1.f / 256, 1), Exposure(1.f / 512, 1));
        BlockRig rig(row.type, base, "actuator");
        EXPECT_THAT(publishes_at(rig, 0, -9), as_before) << where;
        Vestra::Settings const change = single ? Vestra::Settings{} : Vestra::Settings{{"swap_exposures", true}};
        EXPECT_THAT([&] { rig.reconfigure(with(change, row.config)); }, Throws<std::invalid_argument>(row.message))
            << where;
        EXPECT_THAT(publishes_at(rig, 1, -9), as_before) << where;
    }

    // The keys' own checks come first.
    EXPECT_THAT(
        [&] {
            BlockRig("DOLExposureActuator", wdr({{"min_time_short", 0.0}, {"drop_short_margin", 0.0}}));
        },
        Throws<std::invalid_argument>("drop_short_margin should be >0.0 and <1.0"));
}

}  // namespace
