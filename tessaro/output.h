// Writing Tessaro's PNG completely or not at all.
#pragma once

#include <functional>
#include <string>

namespace tessaro {

// Calls `write(temporary)` to make the file beside `filename` (readable by its owner alone
// until finished), puts it on the disk and renames it into place, then syncs the folder. A
// symbolic link is followed (the link stays), except one that another user planted in a shared
// sticky folder such as /tmp; a folder, device or pipe, or a write-protected file at `filename`
// is refused before anything is written; a replaced file keeps its mode and, where the process
// may give it, its owner. The temporary file is removed on failure and when the program is
// interrupted.
void write_file_safely(const std::string& filename, const std::function<void(const std::string&)>& write);

// A file name without its folder in German quotation marks, for messages: „scan.jpg“.
std::string quoted_name(const std::string& path);

}  // namespace tessaro
