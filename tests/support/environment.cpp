/*
 * Runs the tests with a log sink that collects lines in log_lines, which is emptied along with the
 * debug data before each test.
 */
#include "tests/support/environment.h"

#include <utility>

#include "platform/environment.h"

namespace {

std::vector<LogLine> log_lines;

class FreshStart final : public testing::EmptyTestEventListener {
    void OnTestStart(testing::TestInfo const&) override {
        log_lines.clear();
        debug_data() = {};
    }
};

}  // namespace

std::vector<LogLine> take_log() { return std::exchange(log_lines, {}); }

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    // The listener list takes ownership of the object and deletes it.
    testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
    Vestra::set_log_sink([](int level, std::string_view text) { log_lines.push_back({level, std::string(text)}); });
    return RUN_ALL_TESTS();
}
