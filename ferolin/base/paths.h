// File names as the programs hold them (UTF-8) and as the system takes them.
#pragma once

#include <filesystem>
#include <string>

namespace ferolin {

// The path named by `utf8`. A std::string handed to std::filesystem::path directly is read in
// the system's code page, which on Windows is not UTF-8 and breaks umlauts.
inline std::filesystem::path native_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// The name of `path` in UTF-8.
inline std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The last part of the path named by `utf8` ("brief.pdf"), in UTF-8.
inline std::string file_name(const std::string& utf8) {
    return utf8_path(native_path(utf8).filename());
}

}  // namespace ferolin
