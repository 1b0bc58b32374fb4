/*
 * Loads a library with dlopen and never closes it, so the addresses it returns stay valid.
 */
#include "ferolin/platform/loadable_library.h"

#include <dlfcn.h>

namespace ferolin {

std::string loadable_library_file(const std::string& name) {
    return "lib" + name + ".so";
}

void* function_in_library(const std::filesystem::path& path, const char* function) {
    // RTLD_NOW makes unresolved symbols fail here.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return library ? ::dlsym(library, function) : nullptr;
}

}  // namespace ferolin
