/*
 * Pins down the exact results of small runtime helpers at the edges of their input: NaN, infinity,
 * signed zero, the limits of integer types and empty data. The tests share no fixture, but the log
 * is common state: take_log() hands over the messages, so it is read after the calls that cause
 * them. The last test takes its expected values from an environment variable, because the helpers
 * it calls can be replaced.
 */
#include <climits>
#include <cmath>
#include <cstdlib>

#include "runtime/config.h"
#include "runtime/ports.h"
#include "runtime/register_list.h"
#include "runtime/spacing.h"
#include "runtime/statistics/percentiles.h"
#include "runtime/table_queue.h"
#include "tests/support/block_rig.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(Conversions, SaturateAndGiveZeroForNaN) {
    struct Case {
        float value;
        int truncated;
        int rounded;
        unsigned rounded_unsigned;
    };
    // The rows 0.49999997 and 8388609 rule out rounding by adding 0.5 in float: the sums would
    // become 1 and 8388610. Halves go away from zero, so -10.5 gives -11, and 2^31 is one too many
    // for int yet fits unsigned.
    for (auto [value, truncated, rounded, rounded_unsigned] : {Case{NAN, 0, 0, 0},
                                                               {10.5f, 10, 11, 11},
                                                               {-10.5f, -10, -11, 0},
                                                               {0.49999997f, 0, 0, 0},
                                                               {8388609.0f, 8388609, 8388609, 8388609},
                                                               {2147483648.0f, INT_MAX, INT_MAX, 2147483648U},
                                                               {1e20f, INT_MAX, INT_MAX, UINT_MAX},
                                                               {-INFINITY, INT_MIN, INT_MIN, 0}}) {
        EXPECT_EQ(saturate_cast<int>(value), truncated) << value;
        EXPECT_EQ(round_cast<int>(value), rounded) << value;
        EXPECT_EQ(round_cast<unsigned>(value), rounded_unsigned) << value;
    }
    EXPECT_EQ(saturate_cast<std::int64_t>(0x1p63), INT64_MAX);
    // 255.7 rounds to 256 first, and the limit of 255 applies after that.
    EXPECT_EQ(round_cast<std::uint8_t>(255.7), 255);
    EXPECT_EQ(saturate_cast<unsigned>(-1), 0U);
    EXPECT_EQ(saturate_cast<int>(UINT_MAX), INT_MAX);
}

TEST(LowPass, KeepsItsStateThroughBadInput) {
    // The state moves a quarter of the way to the input: 2 + 0.25 * (10 - 2) = 4. A NaN or
    // infinite input or coefficient leaves it at 2.
    EXPECT_EQ(low_pass(2, 10, 0.25f), 4);
    for (float bad : {NAN, INFINITY}) {
        EXPECT_EQ(low_pass(2, bad, 0.25f), 2);
        EXPECT_EQ(low_pass(2, 10, bad), 2);
    }
}

TEST(RegisterList, FitsValuesWithoutShiftingThemAndReusesItsStorage) {
    Vestra::OutPort<pxu_reglist> port("regs_out", datatype_of<pxu_reglist>());
    RegisterList list(2);
    Field const field{0x100, 21, 31};
    // Bits 21 to 31 give 11 bits, so the limit is 2047: 2047.5 rounds to 2048 and is brought back,
    // while add_limited cuts 10.9 to 10. Plain add does not limit, so -1 arrives as 0xffffffff.
    for (float value : {-3.2f, 10.5f, 2047.5f, NAN}) list.add_rounded(field, value);
    list.add_limited(field, 10.9);
    list.add_limited(field, -1);
    list.add(field, -1);
    list.add_rounded({0x100, 0, 31}, 1e20f);
    list.publish(port);

    std::vector<std::uint32_t> values;
    for (RegisterField const& record : port.value().span()) values.push_back(record.value);
    EXPECT_THAT(values, ElementsAre(0, 11, 2047, 0, 10, 0, 0xffffffff, 0xffffffff));

    RegisterField const* storage = port.value().data;
    list.clear();
    // Bank 3 at a distance of 8 gives 0x100 + 3 * 8 = 0x118, and 32 stays unshifted although the
    // field begins at bit 21.
    list.add(field.in_bank(3, 8), 32);
    list.publish(port);
    ASSERT_EQ(port.value().count, 1U);
    EXPECT_EQ(port.value().data, storage);
    EXPECT_EQ(*storage, (RegisterField{0x118, 32, 21, 31, 2}));
}

TEST(TableQueue, KeepsBuffersOnlyWhenCachingAndDropsUnusableOnes) {
    std::array<std::uint8_t, 8> bytes{};
    Vestra::InPort<table> port("table_in", datatype_of<table>(), true);
    TableQueue queue;
    auto const receive = [&](table const& buffer, bool cache) {
        Vestra::FrameworkAccess::deliver(port, &buffer);
        queue.receive(&port, cache);
    };
    receive({8, bytes.data()}, true);
    receive({3, bytes.data()}, false);
    receive({8, nullptr}, true);  // a size without bytes is no buffer at all
    receive({0, nullptr}, true);
    receive({4, bytes.data()}, true);

    // Three takes drain the queue and two of them fail, but just the 3-byte buffer is logged. The
    // first 8-byte buffer shows up in neither place, because the uncached delivery after it
    // discards what was waiting.
    EXPECT_FALSE(queue.take(4, "lut"));
    EXPECT_FALSE(queue.take(4, "lut"));
    EXPECT_EQ(queue.take(4, "lut").value().size, 4U);
    EXPECT_TRUE(queue.empty());
    EXPECT_THAT(take_log(), ElementsAre(Logged(2, "lut: Unusable table buffer: 3 bytes, 4 needed\n")));
}

TEST(CachedSpacing, KeepsTheValuesOnlyForTheSameArguments) {
    CachedSpacing spacing;
    // The first calls differ in one argument or in the kind of spacing, so values kept under too
    // small a key would come back wrong.
    EXPECT_THAT(spacing.linspace(0, 1, 3, true), ElementsAre(0, 0.5f, 1));
    EXPECT_THAT(spacing.linspace(0, 1, 2, true), ElementsAre(0, 1));
    EXPECT_THAT(spacing.linspace(0, 1, 2, false), ElementsAre(0, 0.5f));
    EXPECT_THAT(spacing.logspace(0, 1, 2, 10), ElementsAre(1, 10));
    // Since -0 == 0 holds, a plain comparison of the arguments would reuse these values for the
    // call with 0.
    EXPECT_TRUE(std::signbit(spacing.linspace(-0.0f, 1, 2, true)[0])) << "-0 is not 0";
    EXPECT_FALSE(std::signbit(spacing.linspace(0.0f, 1, 2, true)[0]));
    EXPECT_TRUE(std::isnan(spacing.linspace(NAN, 1, 2, true)[0]));
    EXPECT_TRUE(std::isnan(spacing.linspace(NAN, 1, 2, true)[0])) << "NaN is computed again, never matched";
    EXPECT_THAT(spacing.linspace(0, 1, 3, true), ElementsAre(0, 0.5f, 1));
}

TEST(Percentiles, BinKCoversThePositionsBelowK) {
    std::array const fractions{0.0f, 0.125f, 0.625f, 1.0f};
    std::array<float, 4> positions{};
    // The counts add up to 2^32, one more than 32 bits can hold. Bin 0 has a quarter of them, so
    // 0.125 lies halfway through it, at -0.5, and 0.625 lies halfway through bin 2, at 1.5.
    // Fraction 1 gives the last index although bin 3 is empty.
    percentile_positions(std::vector<std::uint32_t>{1U << 30, 0, 3U << 30, 0}, fractions, positions);
    EXPECT_THAT(positions, ElementsAre(-1, -0.5f, 1.5f, 3));
    percentile_positions(std::vector<std::uint32_t>(4), fractions, positions);
    EXPECT_THAT(positions, testing::Each(3));
}

TEST(ClampedGetters, LogOnlyWhenTheyLimit) {
    Vestra::Settings const config{{"odd", 16777217}, {"top", INT_MAX}, {"bottom", INT_MIN},
                                  {"big", 1500000},  {"half", 0.5},    {"nan", NAN}};
    // The integer and its limits are compared as floats, and the float comes back: 16777217 becomes 2^24, and so
    // stays within a limit of 2^24. INT_MAX becomes 2^31, which saturates on its way back.
    EXPECT_EQ(get_int_clamped(config, "odd", 0, INT_MAX), 16777216);
    EXPECT_EQ(get_int_clamped(config, "odd", 0, 16777216), 16777216);
    EXPECT_EQ(get_int_clamped(config, "top", 0, INT_MAX), INT_MAX);
    EXPECT_EQ(get_int_clamped(config, "bottom", INT_MIN, 0), INT_MIN);
    EXPECT_TRUE(std::isnan(get_float_clamped(config, "nan", 1, 2)));
    EXPECT_THAT(take_log(), IsEmpty());

    EXPECT_EQ(get_int_clamped(config, "big", 0, 1000000), 1000000);
    // The lower limit wins when the limits are crossed: 0.5 becomes 1 and is not cut to 0
    // afterwards.
    EXPECT_EQ(get_float_clamped(config, "half", 1, 0), 1);
    EXPECT_THAT(take_log(), ElementsAre(Logged(4, "Clamping config big: 1.5e+06 > 1000000\n"),
                                        Logged(4, "Clamping config half: 0.5 < 1\n")));
}

TEST(LogStream, MakesOneCallPerStreamWithTheTextAsItIs) {
    {
        // The text goes out when a stream is destroyed. The unnamed one ends with its statement
        // and this one at the closing brace, so it is logged second, even without text.
        Vestra::ilog const empty(3);
        Vestra::ilog(1) << "100%s " << 1.2e6f << std::endl << FloatList{std::array{1.0f, 2.5f}};
    }
    EXPECT_THAT(take_log(), ElementsAre(Logged(1, "100%s 1.2e+06\n[1, 2.5]"), Logged(3, "")));
}

// Some tests run once more with another framework's spacing, rounding and limiting in front of the stand-in's, and
// the blocks must follow it there too. This one shows which helpers are in force.
TEST(FrameworkHelpers, ShowWhichSpacingRoundingAndLimitingAreInForce) {
    std::vector<float> const quarters = AlgoHelpers::linspace(0, 1, 5, true);
    std::vector<float> const rounded = AlgoHelpers::round_vec({2.5f, 2.7f});
    std::vector<float> const limited = AlgoHelpers::clip_vec({NAN}, 0, 2047);
    if (std::getenv("T9_OTHER_HELPERS")) {
        EXPECT_THAT(quarters, ElementsAre(0, 0.15625f, 0.5f, 0.84375f, 1))
            << "the other spacing eases in: 3 t^2 - 2 t^3";
        EXPECT_THAT(rounded, ElementsAre(2, 2)) << "the other rounding goes down";
        EXPECT_THAT(limited, ElementsAre(2047)) << "the other limiting gives the top for NaN";
    } else {
        EXPECT_THAT(quarters, ElementsAre(0, 0.25f, 0.5f, 0.75f, 1));
        EXPECT_THAT(rounded, ElementsAre(3, 3));
        EXPECT_THAT(limited, ElementsAre(0));
    }
}

}  // namespace
