/*
 * Tests the `VPPCtrl` block, which turns user settings from 0 to 100 into register records, by
 * comparing whole lists or reading single curves back. Each curve has 17 knots of eight bits, at
 * the levels 0, 16 and so on up to 256. `curves_mode` decides about the two colour banks: in mode
 * 0 the tone curve is written over them and the colour setting acts through a gain, while in mode
 * 1 they carry the colour setting themselves. Fed settings and earlier configuration stay in force
 * within a rig, so the steps of a test build on each other.
 */
#include <algorithm>
#include <climits>

#include "tests/support/block_rig.h"
#include "vestra/algo_helpers.h"

namespace {

using Knots = std::vector<std::uint32_t>;
using Records = std::vector<RegisterField>;

constexpr std::uint32_t kRecovery = 0x804a0;
constexpr std::uint32_t kTone = 0x803b8;
constexpr std::uint32_t kFirstColour = 0x803fc;
constexpr std::uint32_t kSecondColour = 0x80440;

// What a straight line gives at the 17 levels. The last level is 256, which eight bits cannot
// hold, so the knot is 255.
Knots const kIdentity{0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255};

// Takes a knot from the low eight bits of each of 17 registers, which lie four bytes apart.
Knots curve(BlockRig const& rig, std::uint32_t address) {
    Knots knots;
    for (std::uint32_t i = 0; i < 17; ++i) knots.push_back(rig.field("regs_out", address + 4 * i, 0, 7).value());
    return knots;
}

/// The same curve for each of the banks, knot by knot.
Records interleaved(std::vector<std::uint32_t> const& banks, Knots const& knots) {
    Records records;
    // The knots form the outer loop: two banks give knot 0 of both, then knot 1 of both. One bank
    // after the other would be the same records in an order that does not match.
    for (std::uint32_t i = 0; i < 17; ++i) {
        for (std::uint32_t bank : banks) records.push_back({bank + 4 * i, knots[i], 0, 7, 2});
    }
    return records;
}

Records joined(std::vector<Records> const& pieces) {
    Records records;
    for (Records const& piece : pieces) records.insert(records.end(), piece.begin(), piece.end());
    return records;
}

TEST(VPPCtrl, NeutralSettingsGiveTheWholeListInEitherMode) {
    // Without recovery settings the recovery curve is flat at the mid level, hence 17 knots of
    // 100.
    Records const start =
        joined({{{0x8049c, 16, 25, 30, 2}, {0x8049c, 1, 31, 31, 2}, {0x8049c, 100, 1, 8, 2}, {0x8049c, 255, 9, 16, 2}},
                interleaved({kRecovery}, Knots(17, 100)),
                {{0x804fc, 64, 0, 9, 2},
                 {0x804f0, 1, 0, 0, 2},
                 {0x804f0, 32, 25, 31, 2},
                 {0x804f0, 0, 2, 2, 2},
                 {0x804f0, 44, 3, 9, 2},
                 {0x804f0, 44, 10, 16, 2},
                 {0x804fc, 64, 10, 16, 2},
                 {0x804f0, 1, 17, 17, 2},
                 {0x804f0, 1, 18, 24, 2},
                 {0x804f4, 31, 0, 4, 2},
                 {0x804f4, 19, 5, 9, 2},
                 {0x804f4, 4, 10, 14, 2},
                 {0x804f4, 11, 15, 19, 2},
                 {0x804f4, 3, 20, 24, 2},
                 {0x804f4, 1, 25, 29, 2}}});
    Records const gains{{0x803ac, 16, 4, 9, 2}, {0x803ac, 16, 10, 15, 2}};
    Records const colour = interleaved({kFirstColour, kSecondColour}, kIdentity);
    // The mode closes the list, after the curves. Its field has two bits, and a configured 4 comes
    // out as 3.
    auto const end = [](std::uint32_t mode) { return Records{{0x803ac, 1, 1, 1, 2}, {0x803ac, mode, 2, 3, 2}}; };

    BlockRig rig("VPPCtrl", {{"chroma_comp_en", 7}, {"cm_mid", 100}, {"curves_mode", 0}});
    // In mode 0 the colour banks are written twice in one list, first with the identity and then
    // with the tone curve.
    EXPECT_EQ(rig.feed("KIVEL_SHARPNESS", 50).run().registers(),
              joined({start, gains, colour, interleaved({kTone, kFirstColour, kSecondColour}, kIdentity), end(0)}));

    rig.reconfigure({{"curves_mode", 4}});
    // The bad mode makes the call throw, and the 5 beside it must not stick: the next list still
    // has 100 as its mid level.
    EXPECT_THROW(rig.reconfigure({{"cm_mid", 5}, {"curves_mode", "none"}}), std::runtime_error);
    // A setting that is withdrawn counts as 50, so the start of the list is the same. In this mode
    // the gains follow the colour curves, and the tone curve goes to its own bank alone.
    EXPECT_EQ(rig.withdraw("KIVEL_SHARPNESS").run().registers(),
              joined({start, colour, gains, interleaved({kTone}, kIdentity), end(3)}));
}

TEST(VPPCtrl, SharpnessAndColourGainsFollowTheirSettings) {
    BlockRig rig("VPPCtrl", {{"curves_mode", 0}});
    // Neutral is 64 for sharpening and 16 for colour. Below 50 both fall in proportion, so 30
    // gives 38.4 and 9.6 before rounding. Above 50 sharpening climbs to three times neutral and
    // colour to twice. Settings out of range count as 0 or 100.
    for (auto [setting, sharpening, colour] :
         {std::tuple{INT_MIN, 0U, 0U}, {30, 38, 10}, {75, 128, 24}, {INT_MAX, 192, 32}}) {
        rig.feed("KIVEL_SHARPNESS", setting).run().feed("KIVEL_COLORLEVEL", setting).run();
        EXPECT_EQ(rig.field("regs_out", 0x804fc, 0, 9), sharpening) << setting;
        EXPECT_EQ(rig.field("regs_out", 0x803ac, 4, 9), colour) << setting;
        // In mode 0 the colour setting moves the gain and leaves the curve as it is.
        EXPECT_EQ(curve(rig, kFirstColour), kIdentity);
    }
}

TEST(VPPCtrl, ColourCurvesScaleAroundTheNeutralLevel) {
    BlockRig rig("VPPCtrl", {{"curves_mode", 1}});
    std::pair<int, Knots> const cases[] = {
        {0, Knots(17, 128)},
        {25, {64, 72, 80, 88, 96, 104, 112, 120, 128, 136, 144, 152, 160, 168, 176, 184, 192}},
        {100, {0, 11, 21, 32, 43, 53, 64, 96, 128, 160, 192, 203, 213, 224, 235, 245, 255}},
    };
    // The curve turns about level 128. At 25 its slope is a half, so it runs from 64 to 192. At
    // 100 the slope is 2 between levels 96 and 160 and 2/3 outside, which keeps the ends in place:
    // level 16 gives 10.67, sent as 11.
    for (auto const& [setting, knots] : cases) {
        EXPECT_EQ(curve(rig.feed("KIVEL_COLORLEVEL", setting).run(), kSecondColour), knots) << setting;
        // The gain has to stay neutral here, or the setting would count twice.
        EXPECT_EQ(rig.field("regs_out", 0x803ac, 10, 15), 16U);
    }
}

TEST(VPPCtrl, RecoveryLinesMeetAtTheKnotBelowTheMidLevel) {
    BlockRig rig("VPPCtrl", {{"cm_mid", 100}});
    // A mid level of 100 lies between knot 6 at level 96 and knot 7 at 112. Knots 0 to 5 follow
    // the shadow line, 200 less the level. From knot 6 on the highlight line holds, with half that
    // slope: 100 + (100 - 96) / 2 = 102, where the shadow line would give 104.
    rig.feed("KIVEL_SHADOW_RECOVERY", 100).feed("KIVEL_HIGHLIGHT_RECOVERY", 50).run();
    EXPECT_EQ(curve(rig, kRecovery),
              (Knots{200, 184, 168, 152, 136, 120, 102, 94, 86, 78, 70, 62, 54, 46, 38, 30, 22}));

    // A mid level above eight bits counts as 255. The shadow setting is still 100, but its line
    // runs above 255 and is cut off there.
    rig.reconfigure({{"cm_mid", 300}});
    EXPECT_EQ(curve(rig.feed("KIVEL_HIGHLIGHT_RECOVERY", 0).run(), kRecovery), Knots(17, 255));
    EXPECT_EQ(rig.field("regs_out", 0x8049c, 1, 8), 255U);

    // From a mid level of 0 the highlight line falls below zero, so the whole curve is held at 0.
    rig.reconfigure({{"cm_mid", 0}});
    EXPECT_EQ(curve(rig.feed("KIVEL_HIGHLIGHT_RECOVERY", 100).run(), kRecovery), Knots(17, 0));
}

TEST(VPPCtrl, ContrastTurnsTheToneCurveAndBrightnessMovesOneEnd) {
    // Each curve is a line from one point to level 256, black before that point and limited to 8 bits.
    struct Case {
        int contrast, brightness;
        double start_level, start_value, end_value;
    };
    // A brightness of 100 lifts the dark end by this much, and a brightness of 0 lowers the bright
    // end by as much.
    constexpr double kShift = 0.45 * 256;
    BlockRig rig("VPPCtrl", {{"curves_mode", 0}});
    // Contrast 100 doubles the slope about level 128 and contrast 0 halves it. When brightness
    // lowers the bright end, the line turns about the first whole level where it is above black:
    // at contrast 100 this is level 65, with 2 x 65 - 128 = 2.
    for (Case const& c : {Case{100, 50, 64, 0, 384},
                          {0, 50, 0, 64, 192},
                          {50, 100, 0, kShift, 256},
                          {100, 100, 0, kShift - 128, 384},
                          {0, 0, 0, 64, 192 - kShift},
                          {50, 0, 1, 1, 256 - kShift},
                          {100, 0, 65, 2, 384 - kShift}}) {
        Knots const knots =
            curve(rig.feed("KIVEL_CONTRAST", c.contrast).feed("KIVEL_BRIGHTNESS", c.brightness).run(), kTone);
        for (int i = 0; i < 17; ++i) {
            double const along = (16 * i - c.start_level) / (256 - c.start_level);
            double const value = along < 0 ? 0 : c.start_value + along * (c.end_value - c.start_value);
            // Rounding to a whole number costs up to 0.5; the rest leaves room for float
            // arithmetic.
            EXPECT_NEAR(knots[i], std::clamp(value, 0.0, 255.0), 0.501)
                << c.contrast << ' ' << c.brightness << ' ' << i;
        }
        EXPECT_EQ(curve(rig, kFirstColour), knots);
        EXPECT_EQ(curve(rig, kSecondColour), knots);
    }
}

// Every curve of the stage is sampled at the framework's even spacing of the levels.
TEST(VPPCtrl, KnotsComeFromTheFramework) {
    // The last argument includes the end, so 17 levels are 256 / 16 = 16 apart.
    std::vector<float> const levels = AlgoHelpers::linspace(0, 256, 17, true);
    ASSERT_EQ(levels.size(), 17U);
    auto const sampled = [&levels](auto const& function) {
        Knots knots;
        for (float level : levels)
            knots.push_back(static_cast<std::uint32_t>(std::clamp(std::lround(function(level)), 0L, 255L)));
        return knots;
    };

    BlockRig rig("VPPCtrl", {{"cm_mid", 100}, {"curves_mode", 1}});
    rig.feed("KIVEL_SHADOW_RECOVERY", 100).feed("KIVEL_COLORLEVEL", 100).feed("KIVEL_CONTRAST", 100).run();
    // Shadow recovery mirrors the curve about the mid level up to the knot that lies at or below it by its index (the
    // sixth), and no highlight recovery keeps it flat from there.
    Knots recovery;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        recovery.push_back(i < 6 ? static_cast<std::uint32_t>(std::lround(200 - levels[i])) : 100);
    }
    EXPECT_EQ(curve(rig, kRecovery), recovery);
    EXPECT_EQ(curve(rig, kFirstColour), sampled([](float level) {
                  return AlgoHelpers::interp(level, {0, 96, 160, 256}, {0, 64, 192, 256});
              }));
    EXPECT_EQ(curve(rig, kTone), sampled([](float level) { return std::clamp(2 * level - 128, 0.0f, 256.0f); }));

    // Where the tone curve takes over the colour curves, they are first sent as the identity, the levels truncated.
    rig.reconfigure({{"curves_mode", 0}});
    Knots identity;
    // The bank turns up twice in the list, so its first 17 records are the identity and the rest
    // the tone curve. The second colour bank starts 4 x 17 bytes after the first, just where the
    // upper bound ends.
    for (RegisterField const& record : rig.feed("KIVEL_CONTRAST", 50).run().registers()) {
        if (record.address >= kFirstColour && record.address < kFirstColour + 4 * 17 && identity.size() < 17) {
            identity.push_back(record.value);
        }
    }
    Knots truncated;
    for (float level : levels) truncated.push_back(std::min(static_cast<std::uint32_t>(level), 255U));
    EXPECT_EQ(identity, truncated);
}

// The tone curve is a line through 257 points of the level, limited to the range and joined straight between points;
// the knots sample that polyline wherever the framework places them, also between two points.
TEST(VPPCtrl, ToneKnotsBetweenItsPointsComeFromTheFramework) {
    // Contrast 93 (slope 1.86) with the top lowered by 0.45: the points up to level 59 are black, and from level 60,
    // where the line stands at 1.52, it turns about that point to reach 256 - 0.45 * 256 above it at level 256.
    double const start = 256 * (1.86 * 60 / 256 + 0.5 - 0.5 * 1.86);
    // Unlowered, the line would reach 256 x 1.43 at level 256. Less 0.45 this is 250.88, and the
    // slope from level 60 on becomes (250.88 - 1.52) / 196 = 1.272.
    double const slope = (256 * (1.86 + 0.5 - 0.5 * 1.86 - 0.45) - start) / (256 - 60);
    auto const point = [&](double level) {
        return level < 60 ? 0 : std::clamp(start + slope * (level - 60), 0.0, 256.0);
    };
    Knots expected;
    for (float level : AlgoHelpers::linspace(0, 256, 17, true)) {
        // A level between two points takes a share of each: 59.5 would get half of 0 and half of
        // 1.52, which is 0.76. A whole level needs no neighbour, so level 256 does not ask for a
        // point at 257.
        double const below = std::floor(level);
        double const share = level - below;
        double const value = share > 0 ? (1 - share) * point(below) + share * point(below + 1) : point(below);
        expected.push_back(static_cast<std::uint32_t>(std::min(std::lround(value), 255L)));
    }

    BlockRig rig("VPPCtrl", {{"curves_mode", 1}});
    rig.feed("KIVEL_CONTRAST", 93).feed("KIVEL_BRIGHTNESS", 0).run();
    EXPECT_EQ(curve(rig, kTone), expected);
}

}  // namespace
