// Conversions between PDF and other files: every page as an image, images as the pages of
// one PDF, and the text of every page in one UTF-8 text file.
#pragma once

#include <string>
#include <vector>

#include "ferolin/base/job.h"

namespace ferolin {

// What an image export wrote: one file per page, and the pages (1-based) whose images could
// not be decoded whole.
struct ExportedImages {
    int pages = 0;
    std::vector<int> damaged_images;
};

// Renders every page upright at `dpi` into `output_dir`, one opaque RGB image per page named
// by numbered_page_file_name(), one page in memory at a time. `image_format` is "png", "jpg"
// or "jpeg" in any case (JPEG at quality 95). On failure or cancel the files it created are
// removed again (PageFileSet).
ExportedImages pdf_to_images(const std::string& input_path, const std::string& output_dir,
                             const std::string& image_format = "png", int dpi = 150, Job* job = nullptr);

// What a text export found: its pages, how many were read by text recognition, and how many
// of them gave no text at all.
struct ExtractedText {
    int pages = 0;
    int without_text = 0;
    int recognized = 0;
    bool scans_read = false;  // text recognition read the pages without text
    std::vector<int> damaged_images;  // pages read by recognition whose images were damaged
};

// Writes "--- Seite N ---\n", the page's plain text and "\n\n" for every page, in UTF-8
// without byte-order mark. With `read_scans` (and text recognition there), a page without text
// is read by text recognition. A page that still gives no text says so in the file: "[Seite N:
// kein Text erkannt]" after recognition, else "[Seite N: kein Text – vermutlich eine gescannte
// Seite]".
ExtractedText extract_text_from_pdf(const std::string& input_path, const std::string& output_path,
                                    Job* job = nullptr, bool read_scans = false);

// poppler, which reads text without MuPDF, prints what it finds wrong in a file on standard
// error; failures reach the user as German messages anyway. Each program calls this once at
// start: it changes what the whole process does.
void quiet_poppler();

// The success lines that the window's status bar and the CLI both say.
// `image_format` as pdf_to_images takes it: "jpeg" in any case is named "JPG".
std::string images_status(const ExportedImages& exported, const std::string& image_format, const std::string& output_dir);
std::string text_status(const ExtractedText& text, const std::string& output_path);
// What the pages without text were, for a status or message: "" when every page had text.
std::string pages_without_text_sentence(const ExtractedText& text);
// "2 Seite(n) mit Texterkennung gelesen.", or "" when recognition read no page.
std::string recognized_pages_sentence(const ExtractedText& text);

}  // namespace ferolin
