#include "ferolin/platform/loadable_library.h"

#include <windows.h>

namespace ferolin {

std::string loadable_library_file(const std::string& name) {
    return "lib" + name + ".dll";
}

void* function_in_library(const std::filesystem::path& path, const char* function) {
    // The libraries it needs are looked for in its own folder first.
    HMODULE library = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return library ? reinterpret_cast<void*>(::GetProcAddress(library, function)) : nullptr;
}

}  // namespace ferolin
