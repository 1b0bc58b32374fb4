/*
 * Finds the image module, starts the library in it and hands out its function table. The first
 * call of library() tries the candidate places in order and keeps the outcome, null included, so a
 * failed load is not repeated.
 */
#include "ferolin/imaging/image_library.h"

#ifdef FEROLIN_WITH_VIPS
#include <filesystem>

#include "ferolin/platform/loadable_library.h"
#include "ferolin/platform/process.h"
#endif

namespace ferolin::imaging {
#ifdef FEROLIN_WITH_VIPS
namespace {

// The module as built, else beside the program.
std::vector<std::filesystem::path> module_places() {
    std::vector<std::filesystem::path> places;
#ifdef FEROLIN_IMAGE_MODULE
    places.push_back(FEROLIN_IMAGE_MODULE);
#endif
    const auto folder = program_folder();
    if (!folder.empty()) places.push_back(folder / loadable_library_file("ferolin_imaging"));
    return places;
}

const Functions* load() {
    for (const auto& place : module_places()) {
        using Entry = const Functions* (*)();
        const auto entry = reinterpret_cast<Entry>(function_in_library(place, "ferolin_image_library_functions"));
        if (!entry) continue;
        const Functions* functions = entry();
        // An empty Failure means the start succeeded. A module that was found but gives no table
        // or does not start ends the search; only a missing one leads on to the next place.
        if (functions && !functions->start("ferolin")) return functions;
        return nullptr;
    }
    return nullptr;
}

}  // namespace
#endif

const Functions* library() {
#ifdef FEROLIN_WITH_VIPS
    // Loaded once for the program's life, like the library itself.
    static const Functions* const functions = load();
    return functions;
#else
    return nullptr;
#endif
}

}  // namespace ferolin::imaging
