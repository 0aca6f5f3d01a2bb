/*
 * Checks the builders that turn limits and user settings into an exposure curve, a list of time
 * and gain points from the brightest scene to the darkest. A rig is created from a base
 * configuration plus overrides, settings are fed, and a text input triggers the rebuild, after
 * which the points are compared with hand-worked ones. Two families are covered: the legacy one,
 * which places a corner between two points, and the lean one, which follows a ray at an angle.
 * Other tests cover flicker modes, manual control, corrected limits and rejected reconfiguration.
 */
#include "exposure/curve/curve_builder.h"

#include <climits>
#include <cmath>
#include <numbers>

#include "tests/exposure/curve/curve_points.h"
#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using testing::FloatEq;
using testing::IsEmpty;
using Config = Vestra::Settings;
using Settings = std::vector<std::pair<std::string, int>>;

constexpr float kFrame = 0.04f;

// Overrides are applied on top of the base values, so a case names only what differs. `max_angle`
// is written just below pi/2, because the lean builder refuses anything above it.
BlockRig builder(std::string const& type, Config const& overrides = {}) {
    Config config{{"min_gain", 1},
                  {"max_gain", 16},
                  {"sensor_max_gain", 16},
                  {"min_exposure_time", 0.0001},
                  {"max_exposure_time", 0.1},
                  {"frame_time", kFrame},
                  {"shortest_time_with_gain", 0.02},
                  {"default_angle", std::numbers::pi / 4},
                  {"max_angle", 1.5707963},
                  {"required_gain_before_slow_shutter", 4}};
    config += overrides;
    return BlockRig(type, config);
}

// Returns a reference to the rig's output, so copy the curve if it has to be compared with a later
// one.
exp_curve const& curve_of(BlockRig const& rig) { return rig.output<exp_curve>("exp_curve_out"); }

// Integer settings do not trigger a run, so the text "auto" is fed last to force one. It also puts
// the flicker mode back to auto, which matters when a test has set another mode before.
exp_curve const& rebuild(BlockRig& rig, Settings const& settings = {}) {
    for (auto const& [name, value] : settings) rig.feed("KIVEL_" + name, value);
    return curve_of(rig.feed("KIVEL_Exposure", "auto").run());
}

// One table row: `config` overrides the base configuration at creation, `settings` are fed
// afterwards under names without the "KIVEL_" prefix, and `points` are the expected pairs of time
// and gain.
struct CurveCase {
    char const* what;
    Config config;
    Settings settings;
    std::vector<sensor_exposure> points;
};

TEST(CurveBuilder, PortsAreInOrderAndOnlyTextsTrigger) {
    std::vector<std::string> legacy{"KIVEL_Exposure:string",
                                    "KIVEL_ManualShutterControl:string",
                                    "KIVEL_ManualGainControl:string",
                                    "(KIVEL_ManualShutter:int)",
                                    "(KIVEL_ManualGain:int)",
                                    "(KIVEL_MaxGain:int)",
                                    "(KIVEL_MinGain:int)"};
    // Copied before the legacy list grows, since the builders share only the first seven ports.
    // Parentheses mark the ports that do not trigger.
    std::vector<std::string> lean = legacy;
    legacy.insert(legacy.end(),
                  {"(KIVEL_MinExposureTime:int)", "(KIVEL_MaxExposureTime:int)", "(KIVEL_MaxFastShutter:int)",
                   "(KIVEL_MaxAutoGainControlNormal:int)", "(KIVEL_MaxAutoGainControlLowlight:int)",
                   "(KIVEL_ExposurePriorityNormal:int)", "(KIVEL_ExposurePriorityLowlight:int)"});
    lean.insert(lean.end(),
                {"(KIVEL_MaxExposureTime:int)", "(KIVEL_MinExposureTime:int)", "(KIVEL_ExposurePriorityNormal:int)"});
    EXPECT_EQ(BlockRig("AEExpCurveBuilder").inputs(), legacy);
    EXPECT_EQ(BlockRig("LegacyAEExpCurveBuilder").inputs(), legacy);
    EXPECT_EQ(BlockRig("LeanAEExpCurveBuilder").inputs(), lean);
    EXPECT_THAT(BlockRig("AEExpCurveBuilder").outputs(),
                ElementsAre("exp_curve_out:exp_curve", "exposure_info_out:exposure_info", "max_gain_out:float"));
    EXPECT_THAT(take_log(), IsEmpty());
}

TEST(CurveBuilder, PublishesAFirstCurveWhenCreated) {
    BlockRig rig = builder("AEExpCurveBuilder", {{"sensor_max_gain", 12}});
    EXPECT_TRUE(rig.published("exp_curve_out"));
    // Nothing has been fed yet. The middle points are halfway corners: (0.001 + 0.04) / 2 = 0.0205
    // with (1 + 4) / 2 = 2.5, then gain (4 + 12) / 2 = 8 on the way to the sensor's limit of 12.
    EXPECT_TRUE(has_points(curve_of(rig),
                           {{0.0001f, 1}, {0.001f, 1}, {0.0205f, 2.5f}, {kFrame, 4}, {kFrame, 8}, {kFrame, 12}}));
    EXPECT_THAT(rig.output<exposure_info>("exposure_info_out"),
                FieldsAre(FloatEq(0.0001f), kFrame, kFrame, 1, 12, 12, 0, false, false));
    // This output is the configured maximum, not lowered to the sensor's 12 as the curve is.
    EXPECT_FLOAT_EQ(rig.output<float>("max_gain_out"), 16);
}

TEST(CurveBuilder, LegacyPointsFollowTheSettings) {
    // Gain settings are percentages on a logarithmic scale, 16^(s/100): 25 is 2, 50 is 4, 75 is 8.
    // Positive times are in microseconds and negative ones in frames, so -2 is 0.08 s. Priorities
    // of -20 and 150 act like 0 (time first) and 100 (gain first). In the third case the corner
    // gain is (1 + 4) / 2 = 2.5, from the configured minimum of 1, not from the setting's 2.
    std::vector<CurveCase> const cases{
        {"time first",
         {},
         {{"MaxExposureTime", -2}, {"ExposurePriorityNormal", -20}, {"ExposurePriorityLowlight", 0}},
         {{0.0001f, 1}, {0.001f, 1}, {kFrame, 1}, {kFrame, 4}, {0.08f, 4}, {0.08f, 16}}},
        {"gain first",
         {},
         {{"MaxExposureTime", INT_MIN},
          {"ExposurePriorityNormal", 150},
          {"ExposurePriorityLowlight", 100},
          {"MaxAutoGainControlLowlight", 75}},
         {{0.0001f, 1}, {0.001f, 1}, {0.001f, 4}, {kFrame, 4}, {kFrame, 8}, {0.1f, 16}}},
        {"the normal corner starts from the configured gain",
         {},
         {{"MinGain", 25}, {"MaxGain", 50}, {"MinExposureTime", 0}},
         {{0.0001f, 2}, {0.001f, 2}, {0.0205f, 2.5f}, {kFrame, 4}}},
        {"normal light is limited by low light and the frame",
         {},
         {{"MaxFastShutter", 90000}, {"MaxAutoGainControlLowlight", 25}},
         {{0.0001f, 1}, {kFrame, 1}, {kFrame, 1.5f}, {kFrame, 2}, {kFrame, 16}}},
        {"minima win over maxima",
         {},
         {{"MinExposureTime", 20000}, {"MaxExposureTime", 500}, {"MinGain", 50}, {"MaxGain", 0}},
         {{0.02f, 4}}},
    };
    for (CurveCase const& c : cases) {
        BlockRig rig = builder("LegacyAEExpCurveBuilder", c.config);
        EXPECT_TRUE(has_points(rebuild(rig, c.settings), c.points)) << c.what;
    }
}

TEST(CurveBuilder, FlickerModesSetTheFlagsAndTheShortestTime) {
    BlockRig rig = builder("AEExpCurveBuilder");
    // One rig runs through all the modes, so order matters: "Auto" with a capital must leave the
    // 50 Hz mode before it in force. Light flickers at twice the mains frequency, so the
    // flicker-free modes start at 1/100 and 1/120 s; the reduced ones set only the frequency and
    // flag.
    for (auto [mode, shortest, frequency, hold] : {std::tuple{"flickerfree50", 0.01f, 50.f, false},
                                                   {"Auto", 0.01f, 50.f, false},  // unknown: no change
                                                   {"flickerfree60", 1.f / 120, 60.f, false},
                                                   {"flickerreduced50", 0.0001f, 50.f, false},
                                                   {"flickerreduced60", 0.0001f, 60.f, false},
                                                   {"hold", 0.0001f, 0.f, true},
                                                   {"auto", 0.0001f, 0.f, false}}) {
        SCOPED_TRACE(mode);
        exp_curve const& curve = curve_of(rig.feed("KIVEL_Exposure", mode).run());
        EXPECT_FLOAT_EQ(curve.times.front(), shortest);
        EXPECT_THAT(curve, FieldsAre(testing::_, testing::_, frequency, frequency != 0, hold));
    }
}

TEST(CurveBuilder, TheCurveIsEmptyWhenNoTimeIsFlickerFree) {
    BlockRig rig = builder("AEExpCurveBuilder", {{"max_exposure_time", 0.005}});
    // The shortest flicker-free time, 0.01 s, is above the longest allowed, 0.005 s. The exposure
    // info is still published, with the ordinary limits and the mode's frequency.
    EXPECT_TRUE(has_points(curve_of(rig.feed("KIVEL_Exposure", "flickerfree50").run()), {}));
    EXPECT_THAT(rig.output<exposure_info>("exposure_info_out"),
                FieldsAre(0.0001f, 0.005f, kFrame, 1, 16, 16, 50, true, false));
}

TEST(CurveBuilder, ManualGainAndShutterReplaceTheCurvesWithinTheLimits) {
    BlockRig rig = builder("AEExpCurveBuilder", {{"sensor_max_gain", 8}});
    rig.feed("KIVEL_ManualGainControl", "yes").feed("KIVEL_ManualShutterControl", "Yes").run();
    // "Yes" with a capital does not switch manual shutter on, so the times stay automatic while
    // every gain becomes the sensor's limit of 8.
    EXPECT_TRUE(has_points(curve_of(rig), {{0.0001f, 8}, {0.001f, 8}, {0.0205f, 8}, {kFrame, 8}}));
    EXPECT_TRUE(has_points(curve_of(rig.feed("KIVEL_ManualShutterControl", "yes").run()), {{0.033333f, 8}}));
    // Three frames would be 0.12 s, cut to the maximum of 0.1 s; gain setting 25 is 16^0.25 = 2.
    EXPECT_TRUE(has_points(rebuild(rig, {{"ManualShutter", -3}, {"ManualGain", 25}}), {{0.1f, 2}}));
    // Withdrawing the setting does not undo it: the last manual gain stays in force.
    EXPECT_TRUE(has_points(rebuild(rig.withdraw("KIVEL_ManualGain")), {{0.1f, 2}}));
}

TEST(CurveBuilder, LimitsAreCorrectedAtCreation) {
    BlockRig rig = builder("AEExpCurveBuilder", {{"min_exposure_time", -1},
                                                 {"max_exposure_time", -0.5},
                                                 {"min_gain", 0.5},
                                                 {"max_gain", 0.7},
                                                 {"frame_time", 0}});
    EXPECT_THAT(take_log(), ElementsAre(Logged(4, "Exposure time should not be negative\n"),
                                        Logged(4, "Min time should not exceed max time\n"),
                                        Logged(4, "Min gain should not be less than 1\n"),
                                        Logged(4, "Min gain should not exceed max gain\n"),
                                        Logged(4, "Frame time must be larger than 0\n")));
    // A negative minimum becomes 0 and pulls the maximum up to it; gains are raised to 1 in the
    // same way, and a zero frame time becomes 1/30 s.
    EXPECT_THAT(rig.output<exposure_info>("exposure_info_out"), FieldsAre(0, 0, 1.f / 30, 1, 1, 1, 0, false, false));

    BlockRig lean = builder("LeanAEExpCurveBuilder", {{"frame_time", 0}});
    // The lean builder publishes the zero frame time as configured and logs nothing about it here,
    // yet builds its curve with 1/30 s.
    EXPECT_EQ(lean.output<exposure_info>("exposure_info_out").frame_time, 0);
    EXPECT_TRUE(has_points(curve_of(lean), {{1.f / 30, 1}, {1.f / 30, 16}}));
}

TEST(CurveBuilder, ReconfiguringChangesTheLimitsButNotTheScalesOfTheSettings) {
    BlockRig rig = builder("AEExpCurveBuilder");
    rig.reconfigure({{"frame_time", 0.02}, {"max_gain", 64}, {"sensor_max_gain", 128}});
    rebuild(rig);
    // The frame time follows the new configuration, but the longest time stays 0.04 s and the top
    // of the gain setting stays 16, both from the scales fixed at creation.
    EXPECT_THAT(rig.output<exposure_info>("exposure_info_out"),
                FieldsAre(FloatEq(0.0001f), kFrame, 0.02f, 1, FloatEq(16), 128, 0, false, false));
}

TEST(CurveBuilder, PrintsItsCurveAsOneMessage) {
    BlockRig rig = builder("LeanAEExpCurveBuilder");
    // The cast to a reference throws if the created block is not an `AEExpCurveBuilder`, so a
    // wrong type fails the test at once.
    dynamic_cast<AEExpCurveBuilder&>(rig.block()).print_curve("Curve");
    EXPECT_THAT(take_log(), ElementsAre(Logged(4,
                                               "Curve\n"
                                               "    Exposure times: [      0.04,       0.04, ]\n"
                                               "    Gains:          [         1,         16, ]\n")));
}

TEST(CurveBuilder, LeanPointsFollowTheRay) {
    Config const no_slow_shutter{{"required_gain_before_slow_shutter", 1}};
    // At the default angle gain grows in proportion to time: from (0.02, 1) to (0.04, 2). At the
    // frame time the ray stops until gain reaches 4, then goes on to (0.08, 8). A required gain of
    // 1 removes that stop. With MaxGain 25 the ray meets gain 2 at 0.04 s and only time grows
    // after that. A proportional ray cannot leave time 0, so the last case counts from
    // `kShortestCurveTime` and needs 16 times that for gain 16.
    std::vector<CurveCase> const cases{
        {"diagonal", {}, {}, {{0.0001f, 1}, {0.02f, 1}, {kFrame, 2}, {kFrame, 4}, {0.08f, 8}, {0.08f, 16}}},
        {"flat",
         {},
         {{"ExposurePriorityNormal", 0}},
         {{0.0001f, 1}, {0.02f, 1}, {kFrame, 1}, {kFrame, 4}, {0.08f, 4}, {0.08f, 16}}},
        {"vertical", {}, {{"ExposurePriorityNormal", 100}}, {{0.0001f, 1}, {0.02f, 1}, {0.02f, 16}, {0.08f, 16}}},
        {"one ray", no_slow_shutter, {}, {{0.0001f, 1}, {0.02f, 1}, {0.08f, 4}, {0.08f, 16}}},
        {"the gain limit comes first",
         no_slow_shutter,
         {{"MaxGain", 25}},
         {{0.0001f, 1}, {0.02f, 1}, {kFrame, 2}, {0.08f, 2}}},
        {"from time 0",
         {{"min_exposure_time", 0}, {"shortest_time_with_gain", 0}, {"required_gain_before_slow_shutter", 1}},
         {},
         {{0, 1}, {16 * kShortestCurveTime, 16}, {0.08f, 16}}},
    };
    for (CurveCase const& c : cases) {
        BlockRig rig = builder("LeanAEExpCurveBuilder", c.config);
        // By default the lean curve's shortest and longest times are both one frame, which leaves
        // no room for a ray. These settings open the range from the configured minimum to two
        // frames.
        rig.feed("KIVEL_MinExposureTime", 0).feed("KIVEL_MaxExposureTime", -2);
        EXPECT_TRUE(has_points(rebuild(rig, c.settings), c.points)) << c.what;
    }
}

TEST(CurveBuilder, AFlatRayAtTheGainLimitSurvivesRounding) {
    BlockRig rig = builder("LeanAEExpCurveBuilder");
    rig.feed("KIVEL_MinExposureTime", 0).feed("KIVEL_ExposurePriorityNormal", 0);
    // Equal minimum and maximum leave the flat ray running exactly along the gain limit. Most of
    // these powers are not exact in float, so a tiny rounding difference could put the ray past
    // the limit and lose points; each setting must still give all three.
    for (int setting = 0; setting <= 100; ++setting) {
        float const gain = std::pow(16.f, static_cast<float>(setting) / 100);
        EXPECT_TRUE(has_points(rebuild(rig, {{"MinGain", setting}, {"MaxGain", setting}}),
                               {{0.0001f, gain}, {0.02f, gain}, {kFrame, gain}}));
    }
}

TEST(CurveBuilder, LeanRefusesBadAnglesAndThenStaysAsItWas) {
    BlockRig rig = builder("LeanAEExpCurveBuilder", {{"default_angle", 0.8}});
    // A copy, not a reference, because the later rebuild overwrites the rig's output.
    exp_curve const before = rebuild(rig, {{"MinExposureTime", 0}});
    for (double angle : {-0.1, 1.6}) {
        EXPECT_THAT(
            [&] {
                // The valid new time travels with the bad angle: had it been stored before the
                // check, the final curve would differ.
                rig.reconfigure({{"shortest_time_with_gain", 0.001}, {"default_angle", angle}});
            },
            Throws<std::invalid_argument>("The default angle must in the range [0, pi/2]"));
    }
    // 1.57079637 is pi/2 rounded to float, which lies just above the real value, and NaN has to be
    // refused although it compares false with everything.
    for (double angle : {0.8, 1.57079637, double{NAN}}) {
        EXPECT_THAT(
            [&] {
                rig.reconfigure({{"max_angle", angle}});
            },
            Throws<std::invalid_argument>("The max angle must in the range [default_angle, pi/2]"));
    }
    // Here the angle and gain are fine and the failure comes from a text where a number belongs;
    // the good values must not be kept either.
    EXPECT_ANY_THROW(rig.reconfigure({{"default_angle", 0.1}, {"min_gain", 2}, {"frame_time", "long"}}));
    EXPECT_EQ(rebuild(rig).times, before.times);
    EXPECT_EQ(curve_of(rig).gains, before.gains);
}

}  // namespace
