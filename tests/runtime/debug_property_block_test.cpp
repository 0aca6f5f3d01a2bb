#include "runtime/blocks/debug_property_block.h"

#include <sys/socket.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <system_error>

#include "platform/environment.h"
#include "tests/support/environment.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

using Message = std::unique_ptr<sd_bus_message, decltype(&sd_bus_message_unref)>;

struct Tunable final : DebugPropertyBlock {
    Tunable() : DebugPropertyBlock("tunable", {}) {
        register_debug_properties({{"on", {DbusType::Bool, &switches[0]}},
                                   {"switches", {DbusType::BoolArray, &switches}},
                                   {"offset", {DbusType::Int, &offset}},
                                   {"gain", {DbusType::Float, &gain}},
                                   {"weights", {DbusType::FloatVector, &weights}},
                                   {"codes", {DbusType::UintArray, &codes, &code_count}}});
    }
    using DebugPropertyBlock::register_debug_properties;
    bool process() override { return true; }

    std::array<bool, 4> switches{false, true, true, true};
    std::int32_t offset = -3;
    float gain = 0.1f;
    std::vector<float> weights{1, 2, 3};
    std::array<std::uint32_t, 3> code_storage{7, 8, 9};
    std::uint32_t* codes = code_storage.data();
    std::uint32_t code_count = 2;
};

/// A client and the block's connection at the two ends of a socket pair.
class DebugProperties : public testing::Test {
protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
        sd_bus_new(&server);
        sd_bus_new(&client);
        sd_bus_set_fd(server, ends[0], ends[0]);
        sd_bus_set_fd(client, ends[1], ends[1]);
        sd_bus_set_server(server, 1, sd_id128_t{{1}});
        sd_bus_set_trusted(server, 1);
        ASSERT_GE(sd_bus_start(server), 0);
        ASSERT_GE(sd_bus_start(client), 0);
        Vestra::set_bus(server);
        block = std::make_unique<Tunable>();
    }

    void TearDown() override {
        block.reset();
        Vestra::set_bus(nullptr);
        sd_bus_close_unref(client);
        sd_bus_close_unref(server);
    }

    /// Calls Get or Set, and runs both ends until the reply has come.
    template <class... Arguments>
    Message call(char const* method, char const* signature, char const* name, Arguments... arguments) {
        sd_bus_message* reply = nullptr;
        auto const keep = [](sd_bus_message* message, void* kept, sd_bus_error*) {
            *static_cast<sd_bus_message**>(kept) = sd_bus_message_ref(message);
            return 1;
        };
        sd_bus_call_method_async(client, nullptr, nullptr, "/t9/algos/debug", "org.freedesktop.DBus.Properties", method,
                                 keep, &reply, signature, "t9.algos.debug.tunable", name, arguments...);
        for (int turn = 0; turn < 1000 && !reply; ++turn) {
            sd_bus_process(client, nullptr);
            sd_bus_process(server, nullptr);
        }
        if (!reply) throw std::runtime_error("no reply");
        return {reply, sd_bus_message_unref};
    }

    Message get(char const* name) { return call("Get", "ss", name); }

    /// Returns the error, or an empty text.
    template <class... Arguments>
    std::string set(char const* name, Arguments... arguments) {
        return text_of(sd_bus_message_get_error(call("Set", "ssv", name, arguments...).get()));
    }

    std::string error_of_get(char const* name) { return text_of(sd_bus_message_get_error(get(name).get())); }

    static std::string text_of(sd_bus_error const* error) {
        return error ? std::string(error->name) + ": " + error->message : "";
    }

    sd_bus* server = nullptr;
    sd_bus* client = nullptr;
    std::unique_ptr<Tunable> block;
};

TEST_F(DebugProperties, AClientReadsTheVariables) {
    int on = -1;
    std::int32_t offset = 0;
    double gain = 0;
    std::array<double, 3> weights{};
    std::array<std::uint32_t, 2> codes{};
    EXPECT_GT(sd_bus_message_read(get("on").get(), "v", "b", &on), 0);
    EXPECT_GT(sd_bus_message_read(get("offset").get(), "v", "i", &offset), 0);
    EXPECT_GT(sd_bus_message_read(get("gain").get(), "v", "d", &gain), 0);
    EXPECT_GT(sd_bus_message_read(get("weights").get(), "v", "ad", 3, &weights[0], &weights[1], &weights[2]), 0);
    EXPECT_GT(sd_bus_message_read(get("codes").get(), "v", "au", 2, &codes[0], &codes[1]), 0);

    EXPECT_EQ(on, 0);
    EXPECT_EQ(offset, -3);
    EXPECT_EQ(gain, double{0.1f});
    EXPECT_THAT(weights, ElementsAre(1, 2, 3));
    EXPECT_THAT(codes, ElementsAre(7, 8));
}

TEST_F(DebugProperties, AClientWritesTheVariablesAndNothingBeside) {
    EXPECT_EQ(set("on", "b", 1) + set("offset", "i", 12) + set("gain", "d", 2.5) +
                  set("weights", "ad", 3, 4.0, 5.0, 6.0) + set("codes", "au", 2, 1U, 2U),
              "");
    EXPECT_THAT(block->switches, testing::Each(true));
    EXPECT_EQ(block->offset, 12);
    EXPECT_EQ(block->gain, 2.5f);
    EXPECT_THAT(block->weights, ElementsAre(4, 5, 6));
    EXPECT_THAT(block->code_storage, ElementsAre(1, 2, 9));
}

TEST_F(DebugProperties, AFloatTakesTheDoubleRoundedAndInfinityAsItIs) {
    // Infinity is a float too ("no limit"); only a finite double beyond the float's range is limited to it.
    for (auto [sent, stored] :
         {std::pair{0.1, 0.1f}, {INFINITY, INFINITY}, {-INFINITY, -INFINITY}, {1e300, FLT_MAX}, {-1e300, -FLT_MAX}}) {
        EXPECT_EQ(set("gain", "d", sent), "");
        EXPECT_EQ(block->gain, stored) << sent;
    }
    EXPECT_EQ(set("gain", "d", NAN), "");
    EXPECT_TRUE(std::isnan(block->gain));

    EXPECT_EQ(set("weights", "ad", 3, 1e300, -INFINITY, NAN), "");
    EXPECT_EQ(block->weights[0], FLT_MAX);
    EXPECT_EQ(block->weights[1], -INFINITY);
    EXPECT_TRUE(std::isnan(block->weights[2]));
}

TEST_F(DebugProperties, AClientGetsTheNamedErrors) {
    EXPECT_EQ(set("weights", "ad", 2, 4.0, 5.0),
              "org.freedesktop.DBus.Error.InvalidArgs: Wrong number of elements 2 != 3");
    EXPECT_THAT(block->weights, ElementsAre(1, 2, 3));
    EXPECT_THAT(set("switches", "ab", 1, 1), StartsWith("org.freedesktop.DBus.Error.NotSupported"));
    EXPECT_THAT(error_of_get("switches"), StartsWith("org.freedesktop.DBus.Error.NotSupported"));
    EXPECT_THAT(error_of_get("absent"), StartsWith("org.freedesktop.DBus.Error.UnknownProperty"));
}

TEST_F(DebugProperties, TheAccessorsReportWhatTheBusWouldNotSendThem) {
    auto const error_of = [&](auto accessor, char const* name, sd_bus_message* message) {
        sd_bus_error error{};
        EXPECT_LT(accessor(server, "", "", name, message, block.get(), &error), 0);
        std::string text = text_of(&error);
        sd_bus_error_free(&error);
        return text;
    };
    Message const sealed = get("gain");
    EXPECT_EQ(error_of(dbus_property_get, "x", nullptr),
              "org.freedesktop.DBus.Error.UnknownProperty: Unknown property: x");
    EXPECT_THAT(error_of(dbus_property_set, nullptr, nullptr), HasSubstr("UnknownProperty"));
    EXPECT_THAT(error_of(dbus_property_get, "offset", sealed.get()), HasSubstr(": Failed to append message: "));
    EXPECT_THAT(error_of(dbus_property_set, "offset", sealed.get()), HasSubstr(": Failed to parse message: "));

    EXPECT_EQ(block->offset, -3);
    EXPECT_THAT(take_log(),
                ElementsAre(Logged(1, "Get for unknown property: x\n"), Logged(1, "Set for unknown property: \n"),
                            Logged(1, StartsWith("Failed to append message: ")),
                            Logged(1, StartsWith("Failed to parse message: "))));
}

TEST_F(DebugProperties, ARegistrationThatThrowsLeavesTheEarlierPropertiesServed) {
    auto const untyped = [&] { block->register_debug_properties({{"untyped", {}}}); };
    auto const refused = [&] {
        block->register_debug_properties(
            {{"renamed", {DbusType::Float, &block->gain}}, {"bad-name", {DbusType::Int, &block->offset}}});
    };
    EXPECT_THROW(untyped(), std::out_of_range);
    EXPECT_THROW(refused(), std::system_error) << "a bus member name holds no dash";

    EXPECT_EQ(block->debug_properties().size(), 6U);
    EXPECT_EQ(block->debug_properties().count("bad-name"), 0U);
    EXPECT_EQ(set("offset", "i", 5) + set("weights", "ad", 3, 4.0, 5.0, 6.0), "");
    EXPECT_EQ(block->offset, 5);
    EXPECT_THAT(block->weights, ElementsAre(4, 5, 6));
    std::int32_t offset = 0;
    EXPECT_GT(sd_bus_message_read(get("offset").get(), "v", "i", &offset), 0);
    EXPECT_EQ(offset, 5);
}

TEST_F(DebugProperties, TheBusFollowsANewRegistrationAndTheBlocksEnd) {
    block->register_debug_properties(block->debug_properties());
    EXPECT_EQ(error_of_get("gain"), "");

    block->register_debug_properties({{"renamed", {DbusType::Float, &block->gain}}});
    EXPECT_EQ(error_of_get("renamed"), "");
    EXPECT_THAT(error_of_get("gain"), HasSubstr("UnknownProperty"));

    block.reset();
    EXPECT_THAT(error_of_get("renamed"), HasSubstr("UnknownObject"));
}

}  // namespace
