/*
 * Loads a plug-in with `dlopen` and has its entry point fill the registry.
 */
#include "host/library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace Pxud {

Library::Library(std::string const& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL), dlclose) {
    // Skipping `dlsym` on a null handle leaves the `dlopen` failure for `dlerror` to report below.
    void* entry_point = handle_ ? dlsym(handle_.get(), "lib_register_cpp") : nullptr;
    if (!entry_point) throw std::runtime_error(dlerror());
    if (reinterpret_cast<decltype(&lib_register_cpp)>(entry_point)(&registry_) != 0) {
        throw std::runtime_error(path + ": the library failed to register its blocks");
    }
}

}  // namespace Pxud
