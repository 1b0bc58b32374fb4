#include "ferolin/operations/recognition.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ferolin/base/capabilities.h"
#include "ferolin/base/failures.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/operations/protection.h"

#ifdef FEROLIN_WITH_TESSERACT
#include "ferolin/mupdf/jpeg_warnings.h"
#include "ferolin/mupdf/mupdf_canvas.h"
#include "ferolin/operations/page_reading.h"
#include "ferolin/operations/page_walk.h"
#endif

namespace ferolin {
namespace {

// Where a page was too large to be read at the full resolution, and nothing was found on it.
std::string coarse_note(const RecognitionResult& result) {
    if (result.read_coarsely.empty()) return "";
    const auto [page, dpi] = result.read_coarsely.front();
    std::string note = " Seite " + std::to_string(page) + " ist so groß, dass sie nur mit " + std::to_string(dpi) +
                       " dpi gelesen werden konnte";
    if (result.read_coarsely.size() > 1)
        note += " (ebenso " + std::to_string(result.read_coarsely.size() - 1) + " weitere Seite(n))";
    return note + ".";
}

#ifdef FEROLIN_WITH_TESSERACT
// A page is read at RECOGNITION_DPI, or less where it is so large (a photo placed one point per
// pixel, say) that the raster would exceed this many pixels: A4 at 300 dpi has 8.7 million.
constexpr double MOST_PIXELS = 12e6;

double pixels_per_point(const MuPage& page) {
    const PageRect visible = page.visible_rect();
    const double area = std::max(visible.width() * visible.height(), 1.0);
    return std::min(RECOGNITION_DPI / 72.0, std::sqrt(MOST_PIXELS / area));
}

// Lays the words over their ink on the page: each at its baseline, as tall and as wide as its
// ink, turned as the page lay in the scan. Returns how many were laid.
int lay_words(PageCanvas& canvas, const PageReading& reading) {
    const double scale = reading.pixels_per_point;
    int laid = 0;
    for (const RecognizedWord& word : reading.words) {
        const double size = word.box.height() / scale;
        const double x = word.origin.first / scale, y = word.origin.second / scale;
        if (word.turn != 0) canvas.turn_about(word.turn, x, y);
        try {
            canvas.draw_hidden_text(word.text, "Helvetica", size, x, y, word.box.width() / scale);
            ++laid;
        } catch (const InvalidInputError&) {
            // A letter no face can set (a rare symbol) drops its word; it is never set as "?".
        }
        if (word.turn != 0) canvas.end_turn();
    }
    return laid;
}
#endif

}  // namespace

void require_text_recognition() {
    require_mupdf();
    if (!capabilities().ocr)
        throw MissingComponentError(missing_component_message(OCR_COMPONENT));
}

#ifdef FEROLIN_WITH_TESSERACT

namespace {

// A page whose text covers little of an image over most of it (a page number or a stamp on a
// scan) is a scan still.
bool scan_with_a_little_text(const MuPage& page) {
    const PageRect visible = page.visible_rect();
    const double area = std::max(visible.width() * visible.height(), 1.0);
    const PageBlocks blocks = page.blocks();
    double text = 0, largest_image = 0;
    for (const PageRect& block : blocks.text) text += block.width() * block.height();
    for (const PageRect& image : blocks.images) largest_image = std::max(largest_image, image.width() * image.height());
    return largest_image >= 0.5 * area && text <= 0.05 * area;
}

}  // namespace

bool needs_recognition(const MuPage& page) {
    return page.text_lines().empty() || scan_with_a_little_text(page);
}

PageReading read_page(TextReader& reader, MuPage& page, Job* job) {
    const double scale = pixels_per_point(page);
    const JpegWarningWatch damage;
    const auto grey = page.render(scale, true);
    const bool damaged_image = damage.seen();
    PageReading reading = reader.read(
        {grey->samples, grey->w, grey->h, static_cast<int>(grey->stride), static_cast<int>(std::lround(scale * 72))}, job);
    reading.pixels_per_point = scale;
    reading.damaged_image = damaged_image;
    return reading;
}

RecognitionResult recognize_text(const std::string& input_path, const std::string& output_path,
                                 const std::string& languages, Job* job) {
    require_text_recognition();
    std::unique_ptr<TextReader> reader;  // started at the first page without text
    MuContext context;
    MuDocument document(context, input_path);
    document.require_unprotected();
    return reading(input_path, [&] {
        RecognitionResult result;
        SharedResources resources(document);
        walk_pages(document, job, "Erkenne Text auf", [&](MuPage& page, int index) {
            ++result.pages;
            if (!needs_recognition(page)) {
                ++result.had_text;
                return;
            }
            if (!reader) reader = std::make_unique<TextReader>(languages);
            const PageReading reading = read_page(*reader, page, job);
            if (reading.damaged_image) result.damaged_images.push_back(index + 1);
            if (reading.words.empty()) {
                const int dpi = static_cast<int>(std::lround(reading.pixels_per_point * 72));
                if (dpi < RECOGNITION_DPI) result.read_coarsely.emplace_back(index + 1, dpi);
                return;
            }
            PageCanvas canvas(page, resources);
            if (lay_words(canvas, reading) == 0) return;
            canvas.finish();
            // Shown upright, the page reads in order in every viewer, and a reader sees it so.
            if (reading.quarter_turns != 0) page.turn_clockwise(4 - reading.quarter_turns);
            ++result.recognized;
        });
        if (result.recognized == 0 && result.had_text == 0)
            throw InvalidInputError("In " + quoted_name(input_path) +
                                    " wurde kein Text erkannt: Keine Seite enthält lesbare Schrift." +
                                    coarse_note(result) + damaged_images_note(result.damaged_images) +
                                    " Es wurde nichts gespeichert. Ein schärferer, gerader Scan mit 300 dpi hilft oft.");
        document.save(output_path, false, nullptr, job);
        return result;
    });
}

#else

RecognitionResult recognize_text(const std::string&, const std::string&, const std::string&, Job*) {
    require_text_recognition();
    return {};
}

#endif

std::string scanned_pages_hint(const PdfInfo& info) {
    if (!info.scanned_pages || *info.scanned_pages == 0) return "";
    return "Die Datei enthält " + std::to_string(*info.scanned_pages) +
           " gescannte Seite(n) ohne Text. Mit „Text erkennen“ wird sie lesbar.";
}

std::string recognition_status(const RecognitionResult& result, const std::string& output_path) {
    std::string status = "Text auf " + std::to_string(result.recognized) + " von " + std::to_string(result.pages) +
                         " Seite(n) erkannt, gespeichert unter " + output_path;
    if (result.had_text) status += ". " + std::to_string(result.had_text) + " Seite(n) hatten schon Text";
    const int without = result.pages - result.recognized - result.had_text;
    if (without > 0) status += ". Auf " + std::to_string(without) + " Seite(n) wurde kein Text erkannt";
    if (!result.read_coarsely.empty()) status += "." + coarse_note(result);
    if (!result.damaged_images.empty()) status += "." + damaged_images_note(result.damaged_images);
    return status;
}

}  // namespace ferolin
