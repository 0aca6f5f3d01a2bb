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

/// The framework's symbols that a shared object leaves for the framework to define.
std::set<std::string> framework_needs(char const* object) {
    Outcome const needed =
        run_program({T9_NM, "--dynamic", "--undefined-only", "--demangle", "--format=just-symbols", object});
    EXPECT_EQ(needed.status, 0) << needed.err;
    return framework_symbols(needed.out);
}

std::set<std::string> framework_operations() {
    std::ifstream const file(T9_FRAMEWORK_OPERATIONS);
    std::ostringstream offered;
    offered << file.rdbuf();
    return framework_symbols(offered.str());
}

std::vector<std::string> missing_from(std::set<std::string> const& all, std::set<std::string> const& some) {
    std::vector<std::string> missing;
    std::ranges::set_difference(some, all, std::back_inserter(missing));
    return missing;
}

TEST(Library, NeedsOnlyWhatTheFrameworkOffers) {
    std::set<std::string> const known = framework_operations();
    std::set<std::string> const used = framework_needs(T9_LIBRARY);
    ASSERT_GT(known.size(), 50U);
    EXPECT_THAT(used, testing::Contains(testing::HasSubstr("Vestra::Block::Block(")));
    EXPECT_THAT(missing_from(known, used), testing::IsEmpty());
}

// The probe uses every operation that the framework offers a block, in each of its forms, so the list must hold
// each symbol that the probe needs, and nothing that it does not.
TEST(Library, FrameworkOperationsAreExactlyWhatTheOfferedOperationsNeed) {
    std::set<std::string> const known = framework_operations();
    std::set<std::string> const offered = framework_needs(T9_FRAMEWORK_PROBE);
    ASSERT_GT(offered.size(), 50U);
    EXPECT_THAT(missing_from(known, offered), testing::IsEmpty()) << "offered, but not on the list";
    EXPECT_THAT(missing_from(offered, known), testing::IsEmpty()) << "on the list, but needed by no offered operation";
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
