#include "ferolin/operations/signing.h"
#include "ferolin/operations/signing_detail.h"

#include <charconv>
#include <functional>
#include <cmath>
#include <algorithm>
#include <memory>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_lists.h"

#ifdef FEROLIN_WITH_MUPDF
#include "ferolin/mupdf/mupdf_canvas.h"
#include "ferolin/mupdf/mupdf_letters.h"
#include "ferolin/mupdf/mupdf_tags.h"
#endif

namespace ferolin {
namespace {

constexpr double MARGIN = 85;
constexpr double SIG_WIDTH = 170;
// Narrower pages would make the block too small to read (half its size).
constexpr double MIN_BLOCK_WIDTH = SIG_WIDTH / 2;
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
    // A name of blanks would draw nothing where the signature belongs.
    if (given(name_text) && trim_white_space(*name_text).empty())
        throw InvalidInputError("Bitte einen Namen für die Schreibschrift-Unterschrift eingeben.");
}

#ifdef FEROLIN_WITH_MUPDF
void check_letters(MuContext& context, const std::optional<std::string>& text, const char* base14_font,
                   const char* what) {
    if (given(text)) require_drawable_letters(context, *text, base14_font, what);
}

// Opens and decodes the signature image; refuses one that is too large, damaged or blank.
std::unique_ptr<MuImage> load_signature_image(MuContext& context, const std::string& path) {
    std::unique_ptr<MuImage> image;
    MuImage::Decoded decoded;
    try {
        image = std::make_unique<MuImage>(context, path);
        if (static_cast<long long>(image->width()) * image->height() > MAX_IMAGE_PIXELS) {
            throw InvalidInputError("Die Bilddatei " + quoted_name(path) + " ist mit " +
                                    std::to_string(image->width()) + " x " + std::to_string(image->height()) +
                                    " Bildpunkten zu groß für eine Unterschrift (höchstens 100 Millionen Bildpunkte).");
        }
        decoded = image->decode();
    } catch (const MuPdfError& error) {
        throw MuPdfError("Die Bilddatei " + quoted_name(path) + " konnte nicht gelesen werden: " +
                         explained_damage(error.what(), FileKind::image));
    }
    if (!decoded.damage.empty()) {
        throw InvalidInputError("Die Bilddatei " + quoted_name(path) +
                                " ist beschädigt oder unvollständig und wird nicht eingefügt. Öffnen Sie das Bild in "
                                "einem Bildprogramm und speichern Sie es neu.");
    }
    if (!decoded.shows_ink) {
        throw InvalidInputError("Die Bilddatei " + quoted_name(path) +
                                " zeigt keine Unterschrift: Sie ist ganz durchsichtig oder überall gleichfarbig.");
    }
    return image;
}

// The block on a page of width `page_width`: full size where it fits, else as wide as the page
// and drawn smaller; always wholly on the page.
struct Block {
    PageRect rect;
    double scale;  // 1 at full size
    bool moved;    // not where the position key alone would put it
};

// Where the position key alone puts the block's left edge.
double usual_x0(const std::string& position, double page_width) {
    if (position == BOTTOM_LEFT) return MARGIN;
    if (position == BOTTOM_CENTRE) return (page_width - SIG_WIDTH) / 2;
    return page_width - MARGIN - SIG_WIDTH;
}

// 1 where the block fits the page's width, else the share of it that does.
double block_scale(double page_width) {
    return std::min(1.0, page_width / SIG_WIDTH);
}

Block sized_block(const std::string& position, double page_width, double bottom) {
    const double scale = block_scale(page_width);
    const double width = SIG_WIDTH * scale, wanted = usual_x0(position, page_width);
    const double x0 = std::clamp(wanted, 0.0, page_width - width);
    return {{x0, bottom - SIG_HEIGHT * scale, x0 + width, bottom}, scale, x0 != wanted};
}

// The block at the chosen bottom position of a page of the given size.
Block bottom_block(const std::string& position, const PageRect& page) {
    return sized_block(position, page.width(), page.height() - MARGIN);
}

// The block in the middle of the strip added at the bottom of a lengthened page, so that it
// covers nothing of the former page.
Block extension_block(const std::string& position, const PageRect& lengthened_page) {
    const double height = SIG_HEIGHT * block_scale(lengthened_page.width());
    return sized_block(position, lengthened_page.width(),
                       lengthened_page.height() - (PAGE_EXTENSION_HEIGHT - height) / 2);
}

// What the description adds when the block is not where and how the position key puts it.
std::string placement_note(const Block& block) {
    if (block.scale < 1) {
        return " (auf " + std::to_string(static_cast<int>(std::lround(block.scale * 100))) +
               " Prozent verkleinert, weil die Seite schmaler als der Unterschriftsblock ist)";
    }
    if (block.moved) return " (näher an den Rand gerückt, damit er ganz auf der schmalen Seite liegt)";
    return "";
}

// Draws the block; returns how much of it shows on the page (see PageCanvas::finish).
// In a tagged document the signature is a figure whose alternative text a screen reader reads
// ("Unterschrift", or the typed name), and the date a paragraph.
double draw_block(PageCanvas& canvas, PageTagger& tagger, MuPage& page, const Block& block,
                  const std::optional<std::string>& date_text, const MuImage* image,
                  const std::optional<std::string>& name_text) {
    const PageRect& rect = block.rect;
    const double s = block.scale;
    double cursor = rect.y0;
    if (image) {
        canvas.begin_tag("Figure", tagger.add(page, "Figure", "Unterschrift"));
        canvas.draw_image(*image, {rect.x0, cursor, rect.x0 + SIG_WIDTH * s, cursor + 40 * s});
        canvas.end_tag();
        cursor += 44 * s;
    } else if (given(name_text)) {
        canvas.begin_tag("Figure", tagger.add(page, "Figure", *name_text));
        canvas.draw_text(*name_text, "Times-Italic", 24 * s, rect.x0, cursor + 32 * s, 0, 0, 0.4);
        canvas.end_tag();
        cursor += 44 * s;
    }
    if (given(date_text)) {
        canvas.begin_tag("P", tagger.add(page, "P"));
        canvas.draw_text("Datum: " + *date_text, "Helvetica", 10 * s, rect.x0, cursor + 12 * s, 0, 0, 0);
        canvas.end_tag();
    }
    // The date's descenders and a long name may reach a little past the block.
    return canvas.finish(PageRect{rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 4});
}
#endif

// Lists longer than this many runs of pages are said as a count with their first pages: a
// screen reader would read every number of a thousand-page list.
constexpr std::size_t SAID_RUNS = 5;

// "Seite 4", "Seite(n) 1-5,8" (as `list` writes them), or, for a long list, "250 Seiten,
// darunter 1, 8 und 9"; `long_list` tells which it was.
std::string pages_phrase(const std::vector<int>& pages, const std::function<std::string(const std::vector<int>&)>& list,
                         bool& long_list) {
    const std::string runs = format_page_list(pages);
    long_list = static_cast<std::size_t>(std::count(runs.begin(), runs.end(), ',')) >= SAID_RUNS;
    if (!long_list) return (pages.size() == 1 ? "Seite " : "Seite(n) ") + list(pages);
    return std::to_string(pages.size()) + " Seiten, darunter " + std::to_string(pages[0]) + ", " +
           std::to_string(pages[1]) + " und " + std::to_string(pages[2]);
}

// "Auf Seite(n) 1-5: …; auf Seite 6: …." for the pages at the usual place, grouped by place.
std::string usual_places_sentence(const std::vector<const PageResult*>& usual) {
    std::vector<std::pair<std::string, std::vector<int>>> groups;  // in order of their first page
    std::vector<const PageResult*> sorted = usual;
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->page < b->page; });
    for (const auto* result : sorted) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& entry) { return entry.first == result->description; });
        if (group == groups.end()) group = groups.insert(groups.end(), {result->description, {}});
        if (group->second.empty() || group->second.back() != result->page) group->second.push_back(result->page);
    }
    std::string sentence;
    for (const auto& [description, pages] : groups) {
        bool long_list = false;
        sentence += sentence.empty() ? "Auf " : "; auf ";
        sentence += pages_phrase(pages, format_page_list, long_list) + ": " + description;
    }
    return sentence + ".";
}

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
    const std::string side = position == BOTTOM_LEFT ? "linken" : position == BOTTOM_CENTRE ? "mittleren" : "rechten";
    if (extended) {
        return "im neu angefügten Bereich am Ende der Seite, " + side + " Seite (die Seite wurde um etwa " +
               centimetres(PAGE_EXTENSION_HEIGHT) + " cm verlängert, damit die Stelle garantiert frei ist)";
    }
    return "im " + side + " Bereich, etwa " + centimetres(rect_height - block_y0) +
           " cm vom unteren Seitenrand entfernt";
}

std::string sign_status(int signed_count, const std::string& output_path, const std::string& summary) {
    return "Erfolg: Datum/Unterschrift auf " + std::to_string(signed_count) + " Seite(n) eingefügt, gespeichert unter " +
           output_path + ". " + summary;
}

std::string sign_summary(const std::vector<PageResult>& page_results) {
    std::vector<std::string> sentences;
    if (page_results.size() <= 5) {
        for (const auto& result : page_results)
            sentences.push_back("Seite " + std::to_string(result.page) + ": " + result.description + ".");
    } else {
        std::vector<const PageResult*> usual, lengthened;
        for (const auto& result : page_results) (result.extended ? lengthened : usual).push_back(&result);
        const bool one_place = std::all_of(usual.begin(), usual.end(), [&](const PageResult* result) {
            return result->description == usual.front()->description;
        });
        if (!usual.empty() && one_place) {
            sentences.push_back("Auf " + std::to_string(usual.size()) +
                                " Seite(n) wurde die übliche Position verwendet: " + usual.front()->description + ".");
        } else if (!usual.empty()) {
            sentences.push_back(usual_places_sentence(usual));
        }
        if (!lengthened.empty()) {
            std::vector<int> pages;
            for (const auto* result : lengthened) pages.push_back(result->page);
            const auto one_by_one = [](const std::vector<int>& listed) {
                std::string text;
                for (int page : listed) text += (text.empty() ? "" : ", ") + std::to_string(page);
                return text;
            };
            bool long_list = false;
            const std::string phrase = pages_phrase(pages, one_by_one, long_list);
            sentences.push_back("Auf " + phrase + (long_list ? "," : "") + " war dort kein Platz, diese Seite(n) wurden am Ende um etwa " +
                                centimetres(PAGE_EXTENSION_HEIGHT) + " cm verlängert, dort befindet sich die Einfügung.");
        }
    }
    std::string summary;
    for (const auto& sentence : sentences) summary += (summary.empty() ? "" : " ") + sentence;
    return summary;
}

int count_pages_to_sign(const std::string& input_path) {
    require_mupdf();
#ifdef FEROLIN_WITH_MUPDF
    MuContext context;
    MuDocument document(context, input_path);
    document.require_unprotected();
    return document.page_count();
#else
    (void)input_path;
    throw MissingComponentError(missing_component_message("MuPDF"));
#endif
}

void check_signature_texts(const std::optional<std::string>& date_text,
                           const std::optional<std::string>& signature_name_text) {
#ifdef FEROLIN_WITH_MUPDF
    if (!given(date_text) && !given(signature_name_text)) return;
    MuContext context;
    check_letters(context, signature_name_text, "Times-Italic", "Der Name");
    check_letters(context, date_text, "Helvetica", "Der Datumstext");
#else
    (void)date_text, (void)signature_name_text;
#endif
}

std::pair<int, std::vector<PageResult>> sign_pdf(const std::string& input_path, const std::string& output_path,
                                                 const std::vector<int>& target_pages,
                                                 const std::optional<std::string>& date_text,
                                                 const std::optional<std::string>& signature_image_path,
                                                 const std::optional<std::string>& signature_name_text,
                                                 const std::string& position, Job* job) {
    check_inputs(target_pages, date_text, signature_image_path, signature_name_text);
#ifndef FEROLIN_WITH_MUPDF
    (void)input_path, (void)output_path, (void)position, (void)job;
    throw MissingComponentError(missing_component_message("MuPDF"));
#else
    MuContext context;
    check_letters(context, signature_name_text, "Times-Italic", "Der Name");
    check_letters(context, date_text, "Helvetica", "Der Datumstext");
    MuDocument document(context, input_path);
    document.require_unprotected();
    const auto image = given(signature_image_path) ? load_signature_image(context, *signature_image_path) : nullptr;
    return reading(input_path, [&] {
        const int total = document.page_count();

        SharedResources resources(document);
        PageTagger tagger(document);
        std::vector<PageResult> results;
        int signed_pages = 0;
        for (int number : target_pages) {
            job_step(job, "Signiere", signed_pages++, static_cast<int>(target_pages.size()));
            if (number < 1 || number > total) {
                throw InvalidInputError("Seite " + std::to_string(number) + " liegt außerhalb des gültigen Bereichs (1-" +
                                        std::to_string(total) + ").");
            }
            MuPage page = document.load_page(number - 1);
            PageCanvas canvas(page, resources);
            PageRect visible = page.visible_rect();
            if (visible.width() < MIN_BLOCK_WIDTH) {
                throw InvalidInputError("Seite " + std::to_string(number) + " ist mit " + centimetres(visible.width()) +
                                        " cm zu schmal für eine lesbare Unterschrift (mindestens " +
                                        centimetres(MIN_BLOCK_WIDTH) + " cm).");
            }
            Block block = bottom_block(position, visible);
            PageRect& rect = block.rect;
            // Form fields and annotations are drawn over the page: the block keeps clear of them too.
            std::vector<PageRect> occupied = page.text_and_image_blocks();
            for (const Covering& covering : page.coverings()) occupied.push_back(covering.area);
            const FreePlace place = _find_free_signature_y(occupied, rect.x0, rect.x1, rect.y0, rect.y1, visible);
            if (place.found) {
                rect.y0 = place.y0;
                rect.y1 = place.y1;
            } else {
                // What the page's boxes hid below it stays hidden in the new strip.
                canvas.clip_existing_content(page.extend_bottom(PAGE_EXTENSION_HEIGHT));
                visible = page.visible_rect();
                block = extension_block(position, visible);
            }
            results.push_back({number,
                               _describe_position(position, block.rect.y0, visible.height(), !place.found) +
                                   placement_note(block),
                               !place.found});
            // What the page's own content does to the graphics state cannot always be undone (an
            // unclosed string swallows what follows): a block that does not show is a failure.
            if (draw_block(canvas, tagger, page, block, date_text, image.get(), signature_name_text) < VISIBLE_ENOUGH)
                throw hidden_on_page(number, "die Unterschrift", canvas.hidden_by());
        }
        job_step(job, "Signiere", signed_pages, static_cast<int>(target_pages.size()));
        document.save(output_path, false, nullptr, job);
        return std::pair(static_cast<int>(target_pages.size()), results);
    });
#endif
}

}  // namespace ferolin
