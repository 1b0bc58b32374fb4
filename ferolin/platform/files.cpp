/*
 * Asks the file system what a path is and throws InvalidInputError with a German message when its
 * kind does not fit. The calls take an error_code, so a failing query does not throw by itself.
 */
#include "ferolin/platform/files.h"

#include <filesystem>

#include "ferolin/base/failures.h"
#include "ferolin/base/paths.h"

namespace ferolin {

void require_regular_input(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(native_path(path), error);
    // A status that cannot be read counts like a missing file: the later opening reports the
    // cause.
    if (error || status.type() == std::filesystem::file_type::not_found) return;
    if (status.type() != std::filesystem::file_type::regular)
        throw InvalidInputError("Die Datei " + quoted_name(path) +
                                " ist keine gewöhnliche Datei (sondern etwa ein Ordner, ein Gerät oder eine Pipe) und "
                                "kann nicht gelesen werden.");
}

void require_output_folder(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(native_path(path), error)) return;
    const std::string name = "„" + path + "“";
    throw InvalidInputError(std::filesystem::exists(native_path(path), error) ? "Das Ziel " + name + " ist kein Ordner."
                                                                 : "Den Ordner " + name + " gibt es nicht.");
}

}  // namespace ferolin
