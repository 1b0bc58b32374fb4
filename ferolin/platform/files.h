// Checks of the files and folders a tool is given, before any work.
#pragma once

#include <string>

namespace ferolin {

// Refuses an input that is not a regular file (a folder, device or pipe would fail late or
// never end) with InvalidInputError; a missing file is left to the library that opens it.
void require_regular_input(const std::string& path);

// Refuses a target folder for page files that is not there or not a folder, before any work.
void require_output_folder(const std::string& path);

}  // namespace ferolin
