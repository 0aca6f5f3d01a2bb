#include "host/library.h"

#include <dlfcn.h>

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
