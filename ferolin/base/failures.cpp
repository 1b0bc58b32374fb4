#include "ferolin/base/failures.h"

#include <filesystem>
#include <new>

namespace ferolin {

std::string quoted_name(const std::string& path) {
    return "„" + std::filesystem::path(path).filename().string() + "“";
}

FileReadError read_failure(const std::string& path, const std::exception& error) {
    return FileReadError("Die Datei " + quoted_name(path) + " konnte nicht gelesen werden: " + failure_text(error));
}

InvalidInputError unclear_pages(const std::string& path) {
    return InvalidInputError("Die Datei " + quoted_name(path) +
                             " ist beschädigt: ihre Seiten lassen sich nicht eindeutig lesen.");
}

std::string failure_text(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "Der Arbeitsspeicher reicht für diese Aufgabe nicht aus.";
    return error.what();
}

}  // namespace ferolin
