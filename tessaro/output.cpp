/*
 * Converts file names between UTF-8 strings and system paths, and builds the German messages about
 * saving, in which the user's file name stands in place of the temporary one.
 */
#include "tessaro/output.h"

#include <cctype>

namespace tessaro {

std::filesystem::path path_from_utf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_from_path(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::string quoted_name(const std::string& path) {
    return "„" + utf8_from_path(path_from_utf8(path).filename()) + "“";
}

std::runtime_error saving_failed(const std::string& filename, const std::string& reason) {
    return std::runtime_error("Die Datei " + quoted_name(filename) + " konnte nicht gespeichert werden: " + reason);
}

std::string without_temporary_name(std::string message, const std::string& temporary, const std::string& shown) {
    // The search resumes behind the inserted name, so a `shown` that contains `temporary` is not
    // replaced again without end.
    for (auto at = message.find(temporary); at != std::string::npos; at = message.find(temporary, at + shown.size()))
        message.replace(at, temporary.size(), shown);
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
    return message;
}

}  // namespace tessaro
