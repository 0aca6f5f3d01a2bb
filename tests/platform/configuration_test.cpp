/*
 * Checks how settings give back typed values and how two sets merge. A number converts when only
 * precision is lost; otherwise the read throws, naming the key and the wanted type. Merging
 * replaces a known key in place and appends a new one.
 */
#include "vestra/configuration.h"

#include "tests/support/environment.h"

namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;
using BlockConfiguration = Vestra::Settings;

// The key is matched with its quotes, so a longer key that merely contains it does not pass.
auto Refuses(std::string const& key, std::string const& type) {
    return ThrowsMessage<std::runtime_error>(AllOf(HasSubstr("'" + key + "'"), HasSubstr(type)));
}

TEST(Configuration, NumbersConvertWhereOnlyPrecisionIsLost) {
    BlockConfiguration const config{{"whole", 16777217}, {"half", 0.5}, {"huge", 1e300},
                                    {"list", {1, 2.5}},  {"on", true},  {"none", std::vector<double>{}}};
    EXPECT_EQ(config.getInt("whole"), 16777217);
    // 16777217 is 2^24 + 1, which a float cannot hold.
    EXPECT_EQ(config.getFloat("whole"), 16777216.0f);
    EXPECT_THAT(config.getFloatVector("list"), ElementsAre(1, 2.5f));
    EXPECT_THAT(config.getStringVector("none"), IsEmpty());
    EXPECT_EQ(config.getInt("absent", 7), 7);

    EXPECT_THAT([&] { config.getInt("absent"); }, Refuses("absent", "int"));
    // The default serves a missing key only; a present 0.5 still throws.
    EXPECT_THAT([&] { config.getInt("half", 7); }, Refuses("half", "int"));
    EXPECT_THAT([&] { config.getInt("huge"); }, Refuses("huge", "int"));
    EXPECT_THAT([&] { config.getFloat("huge"); }, Refuses("huge", "float"));
    EXPECT_THAT([&] { config.getIntVector("list"); }, Refuses("list", "int list"));
    EXPECT_THAT([&] { config.getDouble("on"); }, Refuses("on", "double"));
}

TEST(Configuration, MergingKeepsTheOrderWrittenAndAddedKeysWin) {
    BlockConfiguration config{{"ccms.2", 1}, {"ccms_other", 2}, {"ccms.0.5", 3}};
    config += {{"ccms.1", 4}, {"ccms.2", 5}};
    // ccms_other lacks the dot, so the prefix does not take it in.
    EXPECT_THAT(config.iterate("ccms"), ElementsAre("ccms.2", "ccms.0.5", "ccms.1"));
    EXPECT_EQ(config.getInt("ccms.2"), 5);
    EXPECT_THAT(config.iterate("absent"), IsEmpty());
}

}  // namespace
