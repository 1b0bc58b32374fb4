/*
 * Draws one text on every page of a PDF and saves the result once, either a turned grey watermark
 * or a running number near the bottom edge. Both public entry points first require MuPDF, then
 * hand stamp_every_page a lambda that draws on a single page. That template opens the input, walks
 * the pages, checks that the stamp shows and saves. Positions are in points on the visible page,
 * with y growing downward from its top.
 */
#include "ferolin/operations/stamping.h"

#include <cmath>

#include "ferolin/operations/conventions.h"

#ifdef FEROLIN_WITH_MUPDF
#include "ferolin/mupdf/mupdf_canvas.h"
#include "ferolin/mupdf/mupdf_letters.h"
#include "ferolin/operations/page_walk.h"
#endif

namespace ferolin {
namespace {

// Serves twice: as the distance from the left or right edge and as the height of the baseline
// above the bottom edge.
constexpr double NUMBER_MARGIN = 24;
constexpr double NUMBER_SIZE = 11;
// Every digit of Helvetica is 556/1000 em wide (base-14 metrics).
constexpr double DIGIT_WIDTH = 0.556 * NUMBER_SIZE;

#ifdef FEROLIN_WITH_MUPDF
// Opens the input for stamping; refuses a protected one. `stamp(page, canvas, number)` draws
// on each page; a page on which the stamp would not show (its own content is damaged and
// swallows what follows) is refused by its number. The document is saved once with
// compressed streams.
template <typename Stamp>
void stamp_every_page(MuContext& context, const std::string& input_path, const std::string& output_path,
                      const std::string& stamp_name, Job* job, Stamp&& stamp) {
    MuDocument document(context, input_path);
    document.require_unprotected();
    reading(input_path, [&] {
        SharedResources resources(document);
        walk_pages(document, job, "Stemple", [&](MuPage& page, int index) {
            PageCanvas canvas(page, resources);
            const PageRect visible = page.visible_rect();
            stamp(visible, canvas, index);
            // finish must follow the drawing, because it reports how much of the stamp shows. One
            // hidden stamp throws out of the walk, so the save below is never reached, even if
            // earlier pages were stamped well.
            if (canvas.finish(visible) < VISIBLE_ENOUGH)
                throw hidden_on_page(index + 1, stamp_name, canvas.hidden_by());
        });
        document.save(output_path, false, nullptr, job);
    });
}
#endif

}  // namespace

double page_number_x(const std::string& position, double page_width, int digits) {
    // Two digits take 2 * 0.556 * 11 = 12.232 pt. On a page 595 pt wide they start at 558.768 at
    // the right and 291.384 in the centre; at the left the width plays no part.
    const double width = digits * DIGIT_WIDTH;
    if (position == BOTTOM_RIGHT) return page_width - NUMBER_MARGIN - width;
    if (position == BOTTOM_LEFT) return NUMBER_MARGIN;
    return (page_width - width) / 2;
}

void check_watermark_text(const std::string& text) {
#ifdef FEROLIN_WITH_MUPDF
    MuContext context;
    require_drawable_letters(context, text, "Helvetica", "Der Wasserzeichen-Text");
#else
    (void)text;
#endif
}

bool add_watermark_text(const std::string& input_path, const std::string& output_path, const std::string& text,
                        double font_size, double opacity, Job* job) {
    require_mupdf();
    if (text.empty()) throw InvalidInputError("Bitte einen Wasserzeichen-Text eingeben.");
#ifndef FEROLIN_WITH_MUPDF
    (void)input_path, (void)output_path, (void)font_size, (void)opacity, (void)job;
#else
    // Comes before the input is opened, so undrawable letters are reported without reading the
    // document.
    check_watermark_text(text);
    MuContext context;
    stamp_every_page(context, input_path, output_path, "das Wasserzeichen", job,
                     [&](const PageRect& visible, PageCanvas& canvas, int) {
        // Artifacts lie outside a PDF's logical structure, so a screen reader does not read the
        // watermark on each page. The mark has to precede the text it covers.
        canvas.mark_as_artifact("<< /Type /Pagination /Subtype /Watermark >>");
        canvas.set_fill_opacity(opacity);
        // 45 degrees counter-clockwise as seen, about the centre of the visible page.
        canvas.turn_about(45, visible.width() / 2, visible.height() / 2);
        // The start point is given in unturned coordinates: on a 595 x 842 page it is (89.25,
        // 463.1), which the turn then swings about (297.5, 421). It does not depend on the text's
        // length.
        canvas.draw_text(text, "Helvetica", font_size, 0.15 * visible.width(), 0.55 * visible.height(), 0.5, 0.5, 0.5);
        canvas.end_turn();
    });
#endif
    return true;
}

bool add_page_numbers(const std::string& input_path, const std::string& output_path, long long start_number,
                      const std::string& position, Job* job) {
    require_mupdf();
#ifndef FEROLIN_WITH_MUPDF
    (void)input_path, (void)output_path, (void)start_number, (void)position, (void)job;
#else
    MuContext context;
    stamp_every_page(context, input_path, output_path, "die Seitenzahl", job,
                     [&](const PageRect& visible, PageCanvas& canvas, int index) {
        canvas.mark_as_artifact("<< /Type /Pagination /Subtype /Footer >>");
        // index is zero-based, so start_number 5 puts 5 on the first page and 7 on the third.
        const std::string label = std::to_string(start_number + index);
        // Measured per label: going from 9 to 10 moves a right-hand number's start left, while its
        // right end stays 24 pt from the edge.
        const double x = page_number_x(position, visible.width(), static_cast<int>(label.size()));
        canvas.draw_text(label, "Helvetica", NUMBER_SIZE, x, visible.height() - NUMBER_MARGIN, 0, 0, 0);
    });
#endif
    return true;
}

std::string watermark_status(const std::string& output_path) {
    return "Erfolg: Wasserzeichen eingefügt, gespeichert unter " + output_path;
}

std::string page_numbers_status(const std::string& output_path) {
    return "Erfolg: Seitenzahlen eingefügt, gespeichert unter " + output_path;
}

}  // namespace ferolin
