// Writing Tessaro's PNG completely or not at all.
#pragma once

#include <functional>
#include <string>

namespace tessaro {

// Calls `write(temporary)` to make the file beside `filename` and renames it into place. A
// symbolic link is followed (the link stays); a folder, device or pipe, or a write-protected
// file at `filename` is refused before anything is written; a replaced file keeps its mode.
// The temporary file is removed on failure and when the program is interrupted.
void write_file_safely(const std::string& filename, const std::function<void(const std::string&)>& write);

// A file name without its folder in German quotation marks, for messages: „scan.jpg“.
std::string quoted_name(const std::string& path);

}  // namespace tessaro
