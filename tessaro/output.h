// Writing Tessaro's PNG completely or not at all.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace tessaro {

// Calls `write(temporary)` to make the file beside `filename` (readable by its owner alone
// until finished), puts it on the disk and renames it into place, then syncs the folder. A
// symbolic link is followed (the link stays), except one that another user planted in a shared
// sticky folder such as /tmp; a folder, device or pipe, or a write-protected file at `filename`
// is refused before anything is written, and on Windows so is a file that another program holds
// open; a replaced file keeps its mode and, where the process may give it, its owner (on
// Windows its attributes and security). The temporary file is removed on failure and when the
// program is interrupted.
void write_file_safely(const std::string& filename, const std::function<void(const std::string&)>& write);

// A file name without its folder in German quotation marks, for messages: „scan.jpg“.
std::string quoted_name(const std::string& path);

// File names are UTF-8 inside Tessaro; these cross to and from the system's paths (UTF-16 on
// Windows, where a path made from a plain string would take it as the ANSI code page).
std::filesystem::path path_from_utf8(const std::string& utf8);
std::string utf8_from_path(const std::filesystem::path& path);

// For the writers of each system: the error that saving `filename` failed for `reason`, and a
// library's `message` about the temporary file told about the name `shown` instead, without
// its trailing line breaks.
std::runtime_error saving_failed(const std::string& filename, const std::string& reason);
std::string without_temporary_name(std::string message, const std::string& temporary, const std::string& shown);

}  // namespace tessaro
