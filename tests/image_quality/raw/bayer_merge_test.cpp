/*
 * Runs the three exposure merging blocks through a rig that feeds their inputs and reads back the
 * register list and the noise model. The register list is compared as a whole, so the order of
 * writes counts as well as their values. Most of the expected numbers follow from one sensor with
 * black 64 and white 4095, a usable range of 4031, and an exposure factor of 16. Inputs and
 * settings stay in the rig between runs, so later expectations in a test depend on its earlier
 * steps.
 */
#include <cmath>

#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr sensor_raw_properties kSensor{2.5f, 2, 4095, 0.002f, 0.5f, 64};

// Starts with the same sensor on both raw inputs, so a test feeds again only what it wants to
// differ. The fuzz settings are present but disabled, and the two minimum noise settings are low
// enough to leave kSensor's own values unchanged.
struct MergeRig : BlockRig {
    explicit MergeRig(std::string type = "BayerMergeDOL")
        : BlockRig(std::move(type), {{"merge_point", 0.5},
                                     {"merge_width", 0.25},
                                     {"wb_comp_enable", 5},
                                     {"min_prnu", 0.001},
                                     {"min_dsnu", 0.25},
                                     {"fuzz_blend_enable", 0}}) {
        feed("raw_properties_short_in", kSensor).feed("raw_properties_long_in", kSensor);
    }

    // Feeds the factor again on every call, so a test that needs the factor absent has to withdraw
    // it and call run() itself.
    BlockRig& merge(float exposure_factor = 16) { return feed("exposure_factor_in", exposure_factor).run(); }
    noise_properties const& model() const { return output<noise_properties>("noise_properties_out"); }
    noise_data const& record(std::size_t index) const { return model().noise_data.span()[index]; }
};

/// The list for black level 64 and factor 16, with the given ending.
std::vector<RegisterField> program_ending_in(std::vector<RegisterField> const& ending) {
    // Each entry is address, value, first bit, last bit. The value 16384 is the factor 16 x 1024,
    // so this list fits only runs with that factor and equal short and long ranges.
    std::vector<RegisterField> list = {{0x90000, 1, 0, 1},   {0x82014, 2, 16, 18},    {0x82004, 2, 5, 7},
                                       {0x900f0, 64, 0, 15}, {0x900f8, 64, 0, 15},    {0x90100, 64, 0, 15},
                                       {0x90108, 64, 0, 15}, {0x90008, 16384, 6, 28}, {0x9000c, 0, 6, 28},
                                       {0x90010, 0, 6, 28},  {0x8218c, 1, 0, 0},      {0x82194, 0xffffff, 0, 23}};
    // Fills the first 15 entries of two tables with zeros. The sixteenth of the first table is at
    // 0x840f0 + 4 x 15 = 0x8412c; it and 0x84130 are left to the ending because their values
    // depend on the run.
    for (std::uint32_t i = 0; i < 15; ++i) {
        list.insert(list.end(), {{0x840f0 + 4 * i, 0, 0, 24}, {0x84178 + 4 * i, 0, 0, 11}});
    }
    list.insert(list.end(), {{0x841b4, 0, 0, 11}, {0x841b8, 2047, 0, 11}});
    list.insert(list.end(), ending.begin(), ending.end());
    return list;
}

TEST(BayerMerge, AMergingRunProgramsTheZoneAndPublishesBothRecords) {
    MergeRig rig;
    rig.feed("raw_properties_short_in", sensor_raw_properties{3, 4, 4095, 0, 0, 200});  // its black is not used
    // With point 0.5 and width 0.25 the zone runs from (0.5 - 0.25) x 4096 = 1024 to 0.5 x 4096 =
    // 2048. The same addresses come twice because the second write fills bits 12 to 19.
    std::vector<RegisterField> const ending = {{0x90020, 1024, 0, 11},  {0x90024, 2048, 0, 11}, {0x90028, 0xfff, 0, 11},
                                               {0x9002c, 0xfff, 0, 11}, {0x90020, 128, 12, 19}, {0x90024, 0, 12, 19},
                                               {0x90028, 0, 12, 19},    {0x9002c, 0, 12, 19},   {0x8218c, 128, 1, 10},
                                               {0x8412c, 64, 0, 24},    {0x84130, 4095, 0, 24}, {0x90000, 3, 5, 7}};
    EXPECT_EQ(rig.merge().registers(), program_ending_in(ending));

    EXPECT_EQ(rig.model().blend, (noise_blend{0.25f, 0.5f, 0, 1, 1}));
    EXPECT_EQ(rig.model().index_long_exposure, 1);
    ASSERT_EQ(rig.model().noise_data.count, 2U);
    // The short maximum is 16 x (4095 - 64) = 64496, which uses the long exposure's black. The
    // zero pattern noise fed above is raised to the configured minimums 0.001 and 0.25.
    EXPECT_EQ(rig.record(0), (noise_data{3, 4, 64496, 0.001f, 0.25f, 0, 1, 1, 1, 1, 16}));
    EXPECT_EQ(rig.record(1), (noise_data{2.5f, 2, 4031, 0.002f, 0.5f, 0, 1, 1, 1, 1, 1}));
}

TEST(BayerMerge, TheZoneStaysInsideTheLongRange) {
    struct Case {
        double point, width;
        int start, stop;
    };
    MergeRig rig;
    // The stop is limited to the range 4031, and the start is held at least one code below it,
    // even for a zero or negative width. A start below zero becomes 0, as for 0.2 - 0.5, and a NaN
    // point puts both ends at 0.
    for (Case const& c : {Case{7, 0, 4030, 4031}, {0.2, 0.5, 0, 819}, {0.5, -1, 2047, 2048}, {NAN, 0, 0, 0}}) {
        rig.reconfigure({{"merge_point", c.point}, {"merge_width", c.width}});
        EXPECT_EQ(rig.merge().field("regs_out", 0x90020, 0, 11), c.start) << c.point;
        EXPECT_EQ(rig.field("regs_out", 0x90024, 0, 11), c.stop) << c.point;
    }
}

TEST(BayerMerge, FuzzChangesOnlyTheNoiseModelsZone) {
    MergeRig rig;
    rig.reconfigure({{"fuzz_blend_enable", 1},
                     {"fuzz_blend_width", 0.75},
                     {"fuzz_blend_start_weight", 0.6},
                     {"fuzz_blend_stop_weight", 0.4}});
    // The valid merge_point comes along with a value of the wrong type. The start of 1024 below
    // proves that the whole update was dropped, since a point of 1 would have moved the zone.
    EXPECT_ANY_THROW(rig.reconfigure({{"merge_point", 1}, {"fuzz_blend_stop_weight", "all"}}));
    EXPECT_EQ(rig.merge().field("regs_out", 0x90020, 0, 11), 1024);
    // The model's zone starts at 0.5 - 0.75 = -0.25 without being limited to zero. The stop weight
    // 0.4 is raised to the start weight 0.6, while the registers still use the plain width of
    // 0.25.
    EXPECT_EQ(rig.model().blend, (noise_blend{-0.25f, 0.5f, 0.6f, 0.6f, 1}));
}

TEST(BayerMerge, AFactorBelowOneIsRaisedExceptInTheShortMaximum) {
    MergeRig rig;
    // A gain of 1 is 1024 in this field, so 0.97 was raised to 1 here; the short maximum keeps the
    // real factor, 0.97 x 4031 = 3910.
    EXPECT_EQ(rig.merge(0.97f).field("regs_out", 0x90008, 6, 28), 1024);
    EXPECT_EQ(rig.record(0).max_value, 3910);
    EXPECT_THAT(take_log(), IsEmpty());

    rig.merge(0.9f);
    EXPECT_EQ(rig.record(0).merge_gain, 1);
    EXPECT_THAT(take_log(), ElementsAre(Logged(4, "WARNING: EF was less than 1.0: ef = 0.9")));
}

TEST(BayerMerge, StatisticsAlternateOnMergingRunsOnly) {
    MergeRig rig;
    rig.feed("raw_properties_short_in", sensor_raw_properties{2.5f, 2, 1064, 0, 0, 64});
    // Pairs the published flag with its register field, so that a mismatch between the two shows.
    // A merging run gives 3 for the short exposure and 2 for the long one; a discarded short
    // exposure gives 1.
    auto const source = [&] {
        rig.merge();
        return std::tuple(rig.output<bool>("stat_from_short_out"), *rig.field("regs_out", 0x90000, 5, 7));
    };

    EXPECT_EQ(source(), std::tuple(true, 3U));
    EXPECT_EQ(rig.field("regs_out", 0x84130, 0, 24), 1064);
    EXPECT_EQ(rig.field("regs_out", 0x90008, 6, 28), 66044);  // 16 x 4031 / 1000 x 1024

    rig.feed("discard_short_in", true);
    EXPECT_EQ(source(), std::tuple(false, 1U));
    // Withdrawing the input does not bring merging back: the last discard value holds until false
    // is fed.
    rig.withdraw("discard_short_in");
    EXPECT_EQ(source(), std::tuple(false, 1U));

    rig.feed("discard_short_in", false);
    // The first merging run after the discarded ones takes the long exposure, the opposite of the
    // last merging run, and the white entry changes from 1064 to 4095 with it.
    EXPECT_EQ(source(), std::tuple(false, 2U));
    EXPECT_EQ(rig.field("regs_out", 0x84130, 0, 24), 4095);
    EXPECT_EQ(source(), std::tuple(true, 3U));
}

TEST(BayerMerge, EachVariantHasItsProgramForADiscardedShortExposure) {
    struct Case {
        std::string type;
        std::optional<float> short_time;  // the long one is 8 ms
        std::uint32_t weight, gain, white;
        int short_max, long_max;
        float read_noise;
    };
    // The dual block shortens the maxima by long / (long + short) when the long time is at least
    // four times the short one. For 8 and 2 ms, 64496 x 0.8 rounds to 51597, and 51597 x 0.8 to
    // 41278. At 2.1 ms, or with a NaN or absent time, it halves the weight, doubles the gain and
    // multiplies the read noise by the root of 2.
    Case const cases[] = {{"BayerMergeDOL", {}, 128, 128, 64496, 64496, 4031, 2},
                          {"BayerMergeSimultaneous", {}, 64, 128, 64496, 64496, 4031, 1.4142135f},
                          {"BayerMergeDual", 0.001f, 128, 128, 57330, 57330, 50960, 2},
                          {"BayerMergeDual", 0.002f, 128, 128, 51597, 51597, 41278, 2},
                          {"BayerMergeDual", 0.0021f, 64, 256, 32248, 64496, 4031, 2.828427f},
                          {"BayerMergeDual", NAN, 64, 256, 32248, 64496, 4031, 2.828427f},
                          {"BayerMergeDual", {}, 64, 256, 32248, 64496, 4031, 2.828427f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type + ' ' + testing::PrintToString(c.short_time));
        MergeRig rig(c.type);
        if (c.short_time) {
            rig.feed("sensor_exposure_short_in", sensor_exposure{*c.short_time, 1});
            rig.feed("sensor_exposure_long_in", sensor_exposure{0.008f, 2});
        }
        rig.feed("discard_short_in", true);
        rig.merge();

        std::vector<RegisterField> ending;
        for (std::uint32_t address : {0x90020, 0x90024, 0x90028, 0x9002c}) {
            ending.insert(ending.end(), {{address, 0xfff, 0, 11}, {address, c.weight, 12, 19}});
        }
        ending.insert(ending.end(),
                      {{0x8218c, c.gain, 1, 10}, {0x8412c, 0, 0, 24}, {0x84130, c.white, 0, 24}, {0x90000, 1, 5, 7}});
        EXPECT_EQ(rig.merge().registers(), program_ending_in(ending));  // a second run compounds nothing
        // With the short exposure dropped there is no blend zone, which the model marks with -1 in
        // all four zone values, although both records are still published.
        EXPECT_EQ(rig.model().blend, (noise_blend{-1, -1, -1, -1, 1}));
        EXPECT_EQ(rig.record(0).max_value, c.short_max);
        EXPECT_EQ(rig.record(1).max_value, c.long_max);
        EXPECT_FLOAT_EQ(rig.record(0).read_noise, c.read_noise);
        EXPECT_FLOAT_EQ(rig.record(1).read_noise, c.read_noise);
    }
}

TEST(BayerMerge, ARunWithoutAUsableFactorChangesNothing) {
    MergeRig rig;
    auto const good = rig.merge().registers();
    EXPECT_FALSE(rig.merge(NAN).published("regs_out"));
    EXPECT_FALSE(rig.merge(INFINITY).published("noise_properties_out"));
    EXPECT_FALSE(rig.withdraw("exposure_factor_in").run().published("regs_out"));
    // The white levels equal and below the black of 64 leave no range to scale, so the run must
    // end without publishing.
    for (int white : {64, 10}) {
        rig.feed("raw_properties_short_in", sensor_raw_properties{2.5f, 2, white, 0, 0, 64});
        EXPECT_FALSE(rig.merge().published("regs_out"));
    }
    // The rig still returns the last published list and model, so a skipped run leaves the earlier
    // results in place.
    EXPECT_EQ(rig.registers(), good);
    EXPECT_EQ(rig.record(0).max_value, 64496);
}

TEST(BayerMerge, TheBlackCodeIsLimitedTo16Bits) {
    MergeRig rig;
    for (auto [black, code] : {std::pair{-3.2f, 0}, {70000.f, 65535}}) {
        // White is 100000 so that it stays above the black of 70000; otherwise the run would be
        // skipped for lack of range.
        sensor_raw_properties const sensor{2.5f, 2, 100000, 0, 0, black};
        rig.feed("raw_properties_short_in", sensor).feed("raw_properties_long_in", sensor);
        EXPECT_EQ(rig.merge().field("regs_out", 0x900f0, 0, 15), code);
        EXPECT_EQ(rig.field("regs_out", 0x8412c, 0, 24), code);
    }
}

TEST(BayerMerge, Ports) {
    std::vector<std::string> common{"raw_properties_short_in:sensor_raw_properties",
                                    "raw_properties_long_in:sensor_raw_properties", "exposure_factor_in:float",
                                    "discard_short_in:bool"};
    for (char const* type : {"BayerMergeDOL", "BayerMergeSimultaneous"}) {
        EXPECT_EQ(BlockRig(type).inputs(), common) << type;
    }
    BlockRig const dual("BayerMergeDual");
    common.insert(common.end(),
                  {"sensor_exposure_short_in:sensor_exposure", "sensor_exposure_long_in:sensor_exposure"});
    EXPECT_EQ(dual.inputs(), common);
    EXPECT_THAT(dual.outputs(), ElementsAre("noise_properties_out:noise_properties", "stat_from_short_out:bool",
                                            "regs_out:pxu_reglist"));
}

}  // namespace
