#include "ferolin/operations/conventions.h"

#include <csignal>

#include <malloc.h>
#include <sys/resource.h>

#include <charconv>
#include <cmath>
#include <filesystem>

#ifdef FEROLIN_WITH_MUPDF
#include "ferolin/operations/mupdf_context.h"
#endif
#include "ferolin/operations/image_library.h"

namespace ferolin {

bool HAVE_MUPDF = false;
bool HAVE_IMAGING = false;
bool HAVE_NUMERIC = false;

namespace {

bool mupdf_initialises() {
#ifdef FEROLIN_WITH_MUPDF
    try {
        MuContext context;
        return true;
    } catch (const std::exception&) {
        return false;
    }
#else
    return false;
#endif
}

bool imaging_initialises() {
    return imaging::library() != nullptr;
}

}  // namespace

void probe_mupdf() {
    HAVE_MUPDF = mupdf_initialises();
    HAVE_NUMERIC = true;  // plain loops, always compiled in; the rendering tools read it with MuPDF
}

void probe_imaging() {
    HAVE_IMAGING = imaging_initialises();
}

void probe_components() {
    HAVE_MUPDF = mupdf_initialises();
    HAVE_IMAGING = imaging_initialises();
    // The numeric work (grey values, masks, row and column counts) is plain loops over
    // memory buffers compiled into the program, so it is always there.
    HAVE_NUMERIC = true;
}

std::string quoted_name(const std::string& path) {
    return "„" + std::filesystem::path(path).filename().string() + "“";
}

void require_regular_input(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || status.type() == std::filesystem::file_type::not_found) return;
    if (status.type() != std::filesystem::file_type::regular)
        throw InvalidInputError("Die Datei " + quoted_name(path) +
                                " ist keine gewöhnliche Datei (sondern etwa ein Ordner, ein Gerät oder eine Pipe) und "
                                "kann nicht gelesen werden.");
}

void require_output_folder(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return;
    const std::string name = "„" + path + "“";
    throw InvalidInputError(std::filesystem::exists(path, error) ? "Das Ziel " + name + " ist kein Ordner."
                                                                 : "Den Ordner " + name + " gibt es nicht.");
}

void prepare_process() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // A file-size limit (ulimit -f) makes a write fail instead of ending the program, so that
    // the writer can remove its temporary file and say what happened.
    std::signal(SIGXFSZ, SIG_IGN);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

FileReadError read_failure(const std::string& path, const std::exception& error) {
    return FileReadError("Die Datei " + quoted_name(path) + " konnte nicht gelesen werden: " + failure_text(error));
}

InvalidInputError unclear_pages(const std::string& path) {
    return InvalidInputError("Die Datei " + quoted_name(path) + " ist beschädigt: ihre Seiten lassen sich nicht eindeutig lesen.");
}

std::string failure_text(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "Der Arbeitsspeicher reicht für diese Aufgabe nicht aus.";
    return error.what();
}

std::string missing_component_message(const std::string& component) {
    return "Diese Funktion benötigt das Paket '" + component + "', das nicht installiert ist.";
}

void require_mupdf() {
    if (!HAVE_MUPDF) throw MissingComponentError(missing_component_message("MuPDF"));
}

std::string pdf_number(double value) {
    if (std::abs(value) < 0.00005) value = 0;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    std::string text(buffer, result.ptr);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string file_stem(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    const auto dot = name.rfind('.');
    // Only a dot with some non-dot character before it starts an extension (".pdf" stays whole).
    if (dot != std::string::npos && name.find_first_not_of('.') < dot) name.erase(dot);
    return name;
}

std::string numbered_page_file_name(const std::string& input_path, int page_count, int page_number,
                                    const std::string& extension) {
    const std::string name = file_stem(input_path);
    const std::size_t width = std::max<std::size_t>(3, std::to_string(page_count).size());
    std::string number = std::to_string(page_number);
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    return name + "_Seite_" + number + extension;
}

}  // namespace ferolin
