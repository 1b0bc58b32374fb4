#include "ferolin/imaging/image_library.h"

#ifdef FEROLIN_WITH_VIPS
#include <dlfcn.h>

#include <filesystem>

#include "ferolin/platform/process.h"
#endif

namespace ferolin::imaging {
#ifdef FEROLIN_WITH_VIPS
namespace {

// The module as built, else beside the program.
std::vector<std::string> module_places() {
    std::vector<std::string> places;
#ifdef FEROLIN_IMAGE_MODULE
    places.push_back(FEROLIN_IMAGE_MODULE);
#endif
    const auto folder = program_folder();
    if (!folder.empty()) places.push_back((folder / "libferolin_imaging.so").string());
    return places;
}

const Functions* load() {
    for (const auto& place : module_places()) {
        void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) continue;
        using Entry = const Functions* (*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(module, "ferolin_image_library_functions"));
        const Functions* functions = entry ? entry() : nullptr;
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
