#include "host/library.h"

#include <dlfcn.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/host/pxud_run.h"
#include "tests/support/environment.h"
#include "tests/support/tuning.h"

namespace {

bool is_loaded() {
    void* handle = dlopen(T9_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

TEST(Library, ExportsOnlyItsEntryPoint) {
    Outcome const symbols = run_program({T9_NM, "--dynamic", "--defined-only", "--format=just-symbols", T9_LIBRARY});
    EXPECT_EQ(symbols.out, "lib_register_cpp\n") << symbols.err;
}

/// The framework's symbols in a demangled list, one a line: "long long" read as "long", so that ARMv7 and x86-64
/// agree.
std::set<std::string> framework_symbols(std::string const& lines) {
    std::regex const framework(R"(Vestra::|AlgoHelpers::|DebugData::|^debug_data\(\))");
    std::set<std::string> symbols;
    std::istringstream stream(lines);
    for (std::string line; std::getline(stream, line);) {
        if (line.empty() || line.front() == '#' || !std::regex_search(line, framework)) continue;
        line = std::regex_replace(line, std::regex("long long"), "long");
        symbols.insert(std::regex_replace(line, std::regex(R"((\d)ll\b)"), "$1l"));
    }
    return symbols;
}

TEST(Library, NeedsOnlyWhatTheFrameworkOffers) {
    Outcome const needed =
        run_program({T9_NM, "--dynamic", "--undefined-only", "--demangle", "--format=just-symbols", T9_LIBRARY});
    ASSERT_EQ(needed.status, 0) << needed.err;
    std::ifstream const file(T9_FRAMEWORK_OPERATIONS);
    std::ostringstream offered;
    offered << file.rdbuf();

    std::set<std::string> const known = framework_symbols(offered.str());
    std::set<std::string> const used = framework_symbols(needed.out);
    ASSERT_GT(known.size(), 50U);
    EXPECT_THAT(used, testing::Contains(testing::HasSubstr("Vestra::Block::Block("))) << needed.out;
    std::vector<std::string> unknown;
    std::ranges::set_difference(used, known, std::back_inserter(unknown));
    EXPECT_THAT(unknown, testing::IsEmpty());
}

TEST(Library, BuildsEveryTypeFromTheTuningAndThenUnloads) {
    {
        Pxud::Library const library(T9_LIBRARY);
        EXPECT_TRUE(is_loaded());
        for (std::string const& type : library.registry().types()) {
            EXPECT_NO_THROW(library.registry().create(type, "block", default_tuning(type))) << type;
        }
    }
    EXPECT_FALSE(is_loaded());
}

}  // namespace
