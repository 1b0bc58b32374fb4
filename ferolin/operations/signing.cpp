#include "ferolin/operations/signing.h"

#include <charconv>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/qpdf_input.h"

#ifdef FEROLIN_WITH_MUPDF
#include "ferolin/operations/mupdf_document.h"
#endif

namespace ferolin {
namespace {

constexpr double MARGIN = 85;
constexpr double SIG_WIDTH = 170;
constexpr double SIG_HEIGHT = 60;
constexpr double STEP = 14;
constexpr double CM = 28.3465;

bool given(const std::optional<std::string>& text) {
    return text && !text->empty();
}

void check_inputs(const std::vector<int>& target_pages, const std::optional<std::string>& date_text,
                  const std::optional<std::string>& image_path, const std::optional<std::string>& name_text) {
    require_mupdf();
    if (!given(date_text) && !given(image_path) && !given(name_text))
        throw InvalidInputError(
            "Bitte mindestens ein Datum, eine Unterschrift-Bilddatei oder einen Namen für die Unterschrift angeben.");
    if (given(image_path) && given(name_text))
        throw InvalidInputError(
            "Bitte entweder eine Unterschrift-Bilddatei ODER einen Namen für die Schreibschrift-Unterschrift angeben, "
            "nicht beides.");
    if (target_pages.empty()) throw InvalidInputError("Es wurde keine Zielseite ausgewählt.");
}

#ifdef FEROLIN_WITH_MUPDF
double block_x0(const std::string& position, double page_width) {
    if (position == "unten-links") return MARGIN;
    if (position == "unten-mitte") return (page_width - SIG_WIDTH) / 2;
    return page_width - MARGIN - SIG_WIDTH;
}

// The block at the chosen bottom position of a page of the given size.
PageRect bottom_block(const std::string& position, const PageRect& page) {
    const double x0 = block_x0(position, page.width());
    const double y1 = page.height() - MARGIN;
    return {x0, y1 - SIG_HEIGHT, x0 + SIG_WIDTH, y1};
}

void draw_block(MuPage& page, const PageRect& block, const std::optional<std::string>& date_text,
                const std::optional<std::string>& image_path, const std::optional<std::string>& name_text) {
    PageCanvas canvas(page);
    double cursor = block.y0;
    if (given(image_path)) {
        canvas.draw_image(*image_path, {block.x0, cursor, block.x0 + SIG_WIDTH, cursor + 40});
        cursor += 44;
    } else if (given(name_text)) {
        canvas.draw_text(*name_text, "Times-Italic", 24, block.x0, cursor + 32, 0, 0, 0.4);
        cursor += 44;
    }
    if (given(date_text)) canvas.draw_text("Datum: " + *date_text, "Helvetica", 10, block.x0, cursor + 12, 0, 0, 0);
    canvas.finish();
}
#endif

}  // namespace

std::string centimetres(double points) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, points / CM, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

bool _rects_overlap(const PageRect& a, const PageRect& b) {
    return a.x0 < b.x1 && a.x1 > b.x0 && a.y0 < b.y1 && a.y1 > b.y0;
}

FreePlace _find_free_signature_y(const std::vector<PageRect>& occupied, double block_x0, double block_x1,
                                 double block_y0, double block_y1, const PageRect& page_rect) {
    const double limit = page_rect.height() / 2;
    for (double y0 = block_y0, y1 = block_y1; y0 >= limit; y0 -= STEP, y1 -= STEP) {
        const PageRect candidate{block_x0, y0, block_x1, y1};
        bool free = true;
        for (const auto& rect : occupied) {
            if (_rects_overlap(candidate, rect)) {
                free = false;
                break;
            }
        }
        if (free) return {y0, y1, true};
    }
    return {block_y0, block_y1, false};
}

std::string _describe_position(const std::string& position, double block_y0, double rect_height, bool extended) {
    const std::string side = position == "unten-links" ? "linken" : position == "unten-mitte" ? "mittleren" : "rechten";
    if (extended) {
        return "im neu angefügten Bereich am Ende der Seite, " + side + " Seite (die Seite wurde um etwa " +
               centimetres(PAGE_EXTENSION_HEIGHT) + " cm verlängert, damit die Stelle garantiert frei ist)";
    }
    return "im " + side + " Bereich, etwa " + centimetres(rect_height - block_y0) +
           " cm vom unteren Seitenrand entfernt";
}

std::string sign_summary(const std::vector<PageResult>& page_results) {
    std::vector<std::string> sentences;
    if (page_results.size() <= 5) {
        for (const auto& result : page_results)
            sentences.push_back("Seite " + std::to_string(result.page) + ": " + result.description + ".");
    } else {
        std::vector<const PageResult*> usual, lengthened;
        for (const auto& result : page_results) (result.extended ? lengthened : usual).push_back(&result);
        if (!usual.empty()) {
            sentences.push_back("Auf " + std::to_string(usual.size()) +
                                " Seite(n) wurde die übliche Position verwendet: " + usual.front()->description + ".");
        }
        if (!lengthened.empty()) {
            std::string pages;
            for (const auto* result : lengthened) pages += (pages.empty() ? "" : ", ") + std::to_string(result->page);
            sentences.push_back(
                "Auf Seite(n) " + pages + " war dort kein Platz, diese Seite(n) wurden am Ende um etwa " +
                centimetres(PAGE_EXTENSION_HEIGHT) + " cm verlängert, dort befindet sich die Einfügung.");
        }
    }
    std::string summary;
    for (const auto& sentence : sentences) summary += (summary.empty() ? "" : " ") + sentence;
    return summary;
}

std::pair<int, std::vector<PageResult>> sign_pdf(const std::string& input_path, const std::string& output_path,
                                                 const std::vector<int>& target_pages,
                                                 const std::optional<std::string>& date_text,
                                                 const std::optional<std::string>& signature_image_path,
                                                 const std::optional<std::string>& signature_name_text,
                                                 const std::string& position) {
    check_inputs(target_pages, date_text, signature_image_path, signature_name_text);
#ifndef FEROLIN_WITH_MUPDF
    (void)input_path, (void)output_path, (void)position;
    throw MissingComponentError(missing_component_message("MuPDF"));
#else
    MuContext context;
    MuDocument document(context, input_path);
    if (document.is_encrypted()) throw ProtectedFileError(PROTECTED_MESSAGE);
    const int total = document.page_count();

    std::vector<PageResult> results;
    for (int number : target_pages) {
        if (number < 1 || number > total) {
            throw InvalidInputError("Seite " + std::to_string(number) + " liegt außerhalb des gültigen Bereichs (1-" +
                                    std::to_string(total) + ").");
        }
        MuPage page = document.load_page(number - 1);
        PageRect visible = page.visible_rect();
        PageRect block = bottom_block(position, visible);
        const FreePlace place =
            _find_free_signature_y(page.text_and_image_blocks(), block.x0, block.x1, block.y0, block.y1, visible);
        if (place.found) {
            block.y0 = place.y0;
            block.y1 = place.y1;
        } else {
            page.extend_bottom(PAGE_EXTENSION_HEIGHT);
            visible = page.visible_rect();
            block = bottom_block(position, visible);
        }
        results.push_back(
            {number, _describe_position(position, block.y0, visible.height(), !place.found), !place.found});
        draw_block(page, block, date_text, signature_image_path, signature_name_text);
    }
    document.save(output_path);
    return {static_cast<int>(target_pages.size()), results};
#endif
}

}  // namespace ferolin
