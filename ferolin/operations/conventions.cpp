#include "ferolin/operations/conventions.h"

#include <algorithm>

#ifdef FEROLIN_WITH_MUPDF
#include "ferolin/mupdf/mupdf_context.h"
#endif
#ifdef FEROLIN_WITH_TESSERACT
#include "ferolin/ocr/text_reader.h"
#endif
#include "ferolin/base/paths.h"
#include "ferolin/imaging/image_library.h"

namespace ferolin {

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

// Text recognition renders with MuPDF and reads with Tesseract's German and English data.
bool recognition_installed(bool mupdf) {
#ifdef FEROLIN_WITH_TESSERACT
    return mupdf && text_recognition_installed();
#else
    (void)mupdf;
    return false;
#endif
}

}  // namespace

void probe_mupdf() {
    Capabilities found = capabilities();
    found.mupdf = mupdf_initialises();
    found.ocr = recognition_installed(found.mupdf);
    found.numeric = true;  // plain loops, always compiled in; the rendering tools read it with MuPDF
    record_capabilities(found);
}

void probe_imaging() {
    Capabilities found = capabilities();
    found.imaging = imaging_initialises();
    record_capabilities(found);
}

void probe_components() {
    // The numeric work (grey values, masks, row and column counts) is plain loops over
    // memory buffers compiled into the program, so it is always there.
    const bool mupdf = mupdf_initialises();
    record_capabilities({mupdf, imaging_initialises(), true, recognition_installed(mupdf)});
}

std::string file_stem(const std::string& path) {
    std::string name = file_name(path);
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

std::string damaged_images_note(const std::vector<int>& pages) {
    if (pages.empty()) return "";
    std::string note = " Auf Seite " + std::to_string(pages.front()) + " ist ein Bild beschädigt und nur zum Teil zu sehen";
    if (pages.size() > 1) note += " (ebenso auf " + std::to_string(pages.size() - 1) + " weiteren Seite(n))";
    return note + ".";
}

}  // namespace ferolin
