// Shared libraries loaded while the program runs, and kept for the rest of its life.
#pragma once

#include <filesystem>
#include <string>

namespace ferolin {

// The file name that the build gives the loadable library NAME: libNAME.so, or libNAME.dll on
// Windows.
std::string loadable_library_file(const std::string& name);

// The address of `function` in the library at `path`, which is loaded for good; null when the
// library cannot be loaded (missing, or a library it needs is missing) or lacks the function.
void* function_in_library(const std::filesystem::path& path, const char* function);

}  // namespace ferolin
