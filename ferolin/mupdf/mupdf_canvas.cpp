#include "ferolin/mupdf/mupdf_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "ferolin/base/failures.h"
#include "ferolin/base/numbers.h"
#include "ferolin/mupdf/content_balance.h"
#include "ferolin/mupdf/mupdf_letters.h"

namespace ferolin {
namespace {

// A PDF literal string: bytes outside printable ASCII as octal escapes.
std::string pdf_string(const std::string& bytes) {
    std::string result = "(";
    for (unsigned char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            result += '\\';
            result += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            result += octal;
        } else {
            result += static_cast<char>(c);
        }
    }
    return result + ")";
}

pdf_obj* new_stream(fz_context* context, pdf_document* document, const std::string& text) {
    pdf_obj* stream = nullptr;
    mu_call(context, [&] {
        fz_buffer* buffer = fz_new_buffer_from_copied_data(context, reinterpret_cast<const unsigned char*>(text.data()),
                                                           text.size());
        fz_try(context) {
            stream = pdf_add_stream(context, document, buffer, nullptr, 0);
        }
        fz_always(context) {
            fz_drop_buffer(context, buffer);
        }
        fz_catch(context) {
            fz_rethrow(context);
        }
    });
    return stream;
}

std::string matrix_operands(const fz_matrix& m) {
    return pdf_number(m.a) + " " + pdf_number(m.b) + " " + pdf_number(m.c) + " " + pdf_number(m.d) + " " +
           pdf_number(m.e) + " " + pdf_number(m.f);
}

// The decoded data of `stream`, none when it cannot be decoded.
fz_buffer* decoded_or_none(fz_context* context, pdf_obj* stream) {
    fz_buffer* buffer = nullptr;
    fz_var(buffer);
    fz_try(context) { buffer = pdf_load_stream(context, stream); }
    fz_catch(context) { buffer = nullptr; }
    return buffer;
}

// The page's own content streams, the entries of `contents` between our opening and our block,
// read as MuPDF reads them: one after the other, apart. Nothing when one cannot be decoded.
std::optional<std::string> own_content(fz_context* context, pdf_obj* contents) {
    std::string text;
    int count = 0;
    mu_call(context, [&] { count = pdf_array_len(context, contents); });
    for (int i = 1; i + 1 < count; ++i) {
        const MuOwned<fz_buffer, fz_drop_buffer> buffer(decoded_or_none(context, pdf_array_get(context, contents, i)),
                                                        {context});
        if (!buffer) return std::nullopt;
        unsigned char* data = nullptr;
        const std::size_t size = fz_buffer_storage(context, buffer.get(), &data);
        text.append(reinterpret_cast<const char*>(data), size).push_back('\n');
    }
    return text;
}

// Whether an annotation or form field of the page lies over `area`: drawn after the content,
// it may cover what was added there.
bool annotated_over(fz_context* context, pdf_page* page, const PageRect& area) {
    bool over = false;
    mu_call(context, [&] {
        const fz_rect box = fz_make_rect(area.x0, area.y0, area.x1, area.y1);
        for (pdf_annot* annot = pdf_first_annot(context, page); annot && !over; annot = pdf_next_annot(context, annot))
            over = !fz_is_empty_rect(fz_intersect_rect(pdf_bound_annot(context, annot), box));
        for (pdf_annot* widget = pdf_first_widget(context, page); widget && !over;
             widget = pdf_next_widget(context, widget))
            over = !fz_is_empty_rect(fz_intersect_rect(pdf_bound_annot(context, widget), box));
    });
    return over;
}

}  // namespace

InvalidInputError hidden_on_page(int page_number, const std::string& what, HiddenBy by) {
    const char* reason = by == HiddenBy::form_field   ? "dort ein Formularfeld liegt"
                         : by == HiddenBy::annotation ? "dort eine Anmerkung liegt"
                         : by == HiddenBy::small_page ? "die Seite dafür zu klein ist"
                                                      : "der Inhalt der Seite beschädigt ist";
    return InvalidInputError("Auf Seite " + std::to_string(page_number) + " wäre " + what + " nicht zu sehen, weil " +
                             reason + ". Es wurde nichts gespeichert.");
}

SharedResources::SharedResources(MuDocument& document) : context_(document.context()), document_(document.get()) {}

SharedResources::~SharedResources() {
    for (const auto& entry : entries_) {
        pdf_drop_obj(context_, entry.object);
        fz_drop_font(context_, entry.font);
    }
}

pdf_obj* SharedResources::find(const std::string& key, fz_font** font) const {
    for (const auto& entry : entries_) {
        if (entry.key != key) continue;
        if (font) *font = entry.font;
        return entry.object;
    }
    return nullptr;
}

pdf_obj* SharedResources::keep(std::string key, pdf_obj* added, fz_font* font) {
    // Owned from here on: if the entry cannot be kept, the references go back at once.
    try {
        entries_.push_back({std::move(key), added, font});
    } catch (...) {
        pdf_drop_obj(context_, added);
        fz_drop_font(context_, font);
        throw;
    }
    return added;
}

pdf_obj* SharedResources::win_ansi_font(const char* base14_font) {
    const std::string key = std::string("win-ansi:") + base14_font;
    if (pdf_obj* found = find(key)) return found;
    fz_font* font = load_base14_font(context_, base14_font);
    pdf_obj* added = nullptr;
    mu_call(context_, [&] {
        fz_try(context_) {
            added = pdf_add_simple_font(context_, document_, font, PDF_SIMPLE_ENCODING_LATIN);
        }
        fz_always(context_) {
            fz_drop_font(context_, font);
        }
        fz_catch(context_) {
            fz_rethrow(context_);
        }
    });
    return keep(key, added);
}

double SharedResources::advance(const char* base14_font, const std::vector<char32_t>& letters) {
    const std::string key = std::string("measure:") + base14_font;
    fz_font* face = nullptr;
    find(key, &face);
    if (!face) {
        face = load_base14_font(context_, base14_font);
        keep(key, nullptr, face);
    }
    double ems = 0;
    for (char32_t letter : letters) {
        float advance = 0;
        mu_call(context_, [&] {
            advance = fz_advance_glyph(context_, face, fz_encode_character(context_, face, static_cast<int>(letter)), 0);
        });
        ems += advance;
    }
    return ems;
}

pdf_obj* SharedResources::unicode_font(const char* base14_font, fz_font** font) {
    const std::string key = std::string("unicode:") + base14_font;
    if (pdf_obj* found = find(key, font)) return found;
    fz_font* face = load_base14_font(context_, base14_font);
    pdf_obj* added = nullptr;
    mu_call(context_, [&] {
        fz_try(context_) {
            added = pdf_add_cid_font(context_, document_, face);
        }
        fz_catch(context_) {
            fz_drop_font(context_, face);
            fz_rethrow(context_);
        }
    });
    *font = face;
    return keep(key, added, face);
}

pdf_obj* SharedResources::image(const MuImage& image) {
    const std::string key = "image:" + std::to_string(reinterpret_cast<std::uintptr_t>(image.get()));
    if (pdf_obj* found = find(key)) return found;
    pdf_obj* added = nullptr;
    fz_image* picture = image.get();
    mu_call(context_, [&] {
        added = pdf_add_image(context_, document_, picture);
        // A CMYK JPEG file stores its ink inverted (Adobe's way, which MuPDF, libvips and Pillow
        // assume for every such file); copied into the PDF as it is, the page must be told, or
        // red shows as cyan.
        const bool stored_as_jpeg = pdf_name_eq(context_, pdf_dict_get(context_, added, PDF_NAME(Filter)),
                                                PDF_NAME(DCTDecode));
        if (stored_as_jpeg && picture->invert_cmyk_jpeg && picture->n == 4 &&
            !pdf_dict_get(context_, added, PDF_NAME(Decode))) {
            pdf_obj* decode = pdf_dict_put_array(context_, added, PDF_NAME(Decode), 8);
            for (int i = 0; i < 4; ++i) {
                pdf_array_push_int(context_, decode, 1);
                pdf_array_push_int(context_, decode, 0);
            }
        }
    });
    return keep(key, added);
}

pdf_obj* SharedResources::opacity_state(double opacity) {
    const std::string key = "opacity:" + pdf_number(opacity);
    if (pdf_obj* found = find(key)) return found;
    pdf_obj* added = nullptr;
    mu_call(context_, [&] {
        pdf_obj* state = pdf_new_dict(context_, document_, 3);
        fz_try(context_) {
            pdf_dict_put(context_, state, PDF_NAME(Type), PDF_NAME(ExtGState));
            pdf_dict_put_real(context_, state, PDF_NAME(ca), opacity);
            pdf_dict_put_real(context_, state, PDF_NAME(CA), opacity);
            added = pdf_add_object(context_, document_, state);
        }
        fz_always(context_) {
            pdf_drop_obj(context_, state);
        }
        fz_catch(context_) {
            fz_rethrow(context_);
        }
    });
    return keep(key, added);
}

pdf_obj* SharedResources::content_stream(const std::string& text) {
    const std::string key = "content:" + text;
    if (pdf_obj* found = find(key)) return found;
    return keep(key, new_stream(context_, document_, text));
}

PageCanvas::PageCanvas(MuPage& page, SharedResources& resources)
    : page_(page), resources_(resources), context_(page.context()), document_(page.get()->doc) {}

std::pair<std::string, std::string> PageCanvas::set_in(const std::vector<char32_t>& letters,
                                                       const char* base14_font) {
    std::string font, text;
    if (const auto win_ansi = to_win_ansi(letters)) {
        font = resource_name(PDF_NAME(Font), resources_.win_ansi_font(base14_font));
        text = pdf_string(*win_ansi);
    } else {
        fz_font* face = nullptr;
        font = resource_name(PDF_NAME(Font), resources_.unicode_font(base14_font, &face));
        text = "<";
        for (int glyph : glyphs_of(context_, face, letters)) {
            if (glyph == 0) throw InvalidInputError("Der Text enthält Zeichen, die nicht dargestellt werden können.");
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", glyph);
            text += hex;
        }
        text += ">";
    }
    return {font, text};
}

void PageCanvas::draw_text(const std::string& utf8, const char* base14_font, double size, double x, double y,
                           double red, double green, double blue) {
    const auto [font, text] = set_in(code_points(utf8), base14_font);
    // Page space runs downward, so the text matrix flips y to keep the glyphs upright.
    content_ += "BT /" + font + " " + pdf_number(size) + " Tf " + pdf_number(red) + " " + pdf_number(green) + " " +
                pdf_number(blue) + " rg 1 0 0 -1 " + pdf_number(x) + " " + pdf_number(y) + " Tm " + text + " Tj ET\n";
}

void PageCanvas::draw_hidden_text(const std::string& utf8, const char* base14_font, double size, double x, double y,
                                  double width) {
    const std::vector<char32_t> letters = code_points(utf8);
    const auto [font, text] = set_in(letters, base14_font);
    const double natural = resources_.advance(base14_font, letters) * size;
    const double stretch = natural > 0 ? 100 * width / natural : 100;
    content_ += "BT 3 Tr /" + font + " " + pdf_number(size) + " Tf " + pdf_number(stretch) + " Tz 1 0 0 -1 " +
                pdf_number(x) + " " + pdf_number(y) + " Tm " + text + " Tj ET\n";
}

void PageCanvas::draw_image(const MuImage& image, const PageRect& box) {
    const std::string name = resource_name(PDF_NAME(XObject), resources_.image(image));
    const double scale = std::min(box.width() / image.width(), box.height() / image.height());
    const double width = image.width() * scale, height = image.height() * scale;
    // Fitted with its proportions and centred in the box both ways.
    const double left = box.x0 + (box.width() - width) / 2;
    const double bottom = box.y0 + (box.height() + height) / 2;
    // The image fills the unit square; flip it so that its top lies at the smaller y.
    content_ += "q " + pdf_number(width) + " 0 0 " + pdf_number(-height) + " " + pdf_number(left) + " " +
                pdf_number(bottom) + " cm /" + name + " Do Q\n";
}

namespace {

// The turn by `degrees` counter-clockwise, as seen, about (x, y) in page space. Page space runs
// downward, so a turn that looks counter-clockwise has the sine's signs swapped.
fz_matrix turn_in_page_space(double degrees, double x, double y) {
    const double angle = degrees * std::numbers::pi / 180, c = std::cos(angle), s = std::sin(angle);
    return fz_make_matrix(c, -s, s, c, x - x * c - y * s, y + x * s - y * c);
}

}  // namespace

void PageCanvas::turn_about(double degrees, double x, double y) {
    content_ += "q " + matrix_operands(turn_in_page_space(degrees, x, y)) + " cm\n";
}

void PageCanvas::turn_existing_content(double degrees, double x, double y) {
    // The existing content is written in user space: to page space, turned, and back.
    const fz_matrix to_user = page_.page_to_user();
    const fz_matrix turn =
        fz_concat(fz_concat(fz_invert_matrix(to_user), turn_in_page_space(degrees, x, y)), to_user);
    existing_turn_ = matrix_operands(turn) + " cm\n";
}

void PageCanvas::end_turn() {
    content_ += "Q\n";
}

void PageCanvas::set_fill_opacity(double opacity) {
    content_ += "/" + resource_name(PDF_NAME(ExtGState), resources_.opacity_state(opacity)) + " gs\n";
}

void PageCanvas::clip_existing_content(const PageRect& user_area) {
    clip_ = pdf_number(user_area.x0) + " " + pdf_number(user_area.y0) + " " + pdf_number(user_area.width()) + " " +
            pdf_number(user_area.height()) + " re W n\n";
}

std::string PageCanvas::resource_name(pdf_obj* kind, pdf_obj* object) {
    for (const auto& [listed, name] : names_) {
        if (listed == object) return name;
    }
    const bool first_of_kind = std::find(own_kinds_.begin(), own_kinds_.end(), kind) == own_kinds_.end();
    if (first_of_kind) own_kinds_.reserve(own_kinds_.size() + 1);
    names_.reserve(names_.size() + 1);
    char name[32] = {};
    mu_call(context_, [&] {
        pdf_obj* page = page_.get()->obj;
        // The page gets a resource dictionary of its own, and its own dictionary of this kind,
        // both copies that refer to what the page used before: resources shared by many pages
        // (inherited from the page tree, say) never collect the additions of every page.
        if (own_kinds_.empty()) {
            pdf_obj* used = pdf_dict_get_inheritable(context_, page, PDF_NAME(Resources));
            pdf_dict_put_drop(context_, page, PDF_NAME(Resources),
                              pdf_is_dict(context_, used) ? pdf_copy_dict(context_, used)
                                                          : pdf_new_dict(context_, document_, 2));
        }
        pdf_obj* resources = pdf_dict_get(context_, page, PDF_NAME(Resources));
        pdf_obj* group = pdf_dict_get(context_, resources, kind);
        if (first_of_kind) {
            group = pdf_is_dict(context_, group) ? pdf_copy_dict(context_, group) : pdf_new_dict(context_, document_, 2);
            pdf_dict_put_drop(context_, resources, kind, group);
        }
        for (int i = 1;; ++i) {
            fz_snprintf(name, sizeof name, "Ferolin%d", i);
            if (!pdf_dict_gets(context_, group, name)) break;
        }
        pdf_dict_puts(context_, group, name, object);
    });
    if (first_of_kind) own_kinds_.push_back(kind);
    names_.emplace_back(object, name);
    return name;
}


void PageCanvas::begin_tag(const char* role, int mcid) {
    tag_open_ = mcid >= 0;
    if (tag_open_) content_ += "/" + std::string(role) + " << /MCID " + std::to_string(mcid) + " >> BDC\n";
}

void PageCanvas::end_tag() {
    if (std::exchange(tag_open_, false)) content_ += "EMC\n";
}

void PageCanvas::mark_as_artifact(const std::string& properties) { artifact_ = properties; }

std::string PageCanvas::marked_content() const {
    if (artifact_.empty()) return content_;
    return "/Artifact " + artifact_ + " BDC\n" + content_ + "EMC\n";
}

double PageCanvas::finish(const std::optional<PageRect>& seen_in) {
    if (content_.empty() && existing_turn_.empty()) return 1;
    pdf_obj* page = page_.get()->obj;

    // The page's own streams between a "q" and our block's leading "Q", each a stream of its
    // own, so that the state they leave behind does not reach the block.
    pdf_obj* opening = resources_.content_stream("q\n" + clip_ + existing_turn_);
    const MuOwned<pdf_obj, pdf_drop_obj> block(
        new_stream(context_, document_,
                   "Q\nq " + matrix_operands(page_.page_to_user()) + " cm\n" + marked_content() + "Q\n"),
        {context_});
    pdf_obj* contents = nullptr;
    mu_call(context_, [&] { contents = pdf_new_array(context_, document_, 3); });
    const MuOwned<pdf_obj, pdf_drop_obj> owned_contents(contents, {context_});
    mu_call(context_, [&] {
        pdf_obj* old_contents = pdf_dict_get(context_, page, PDF_NAME(Contents));
        pdf_array_push(context_, contents, opening);
        if (pdf_is_array(context_, old_contents)) {
            for (int i = 0; i < pdf_array_len(context_, old_contents); ++i)
                pdf_array_push(context_, contents, pdf_array_get(context_, old_contents, i));
        } else if (old_contents) {
            pdf_array_push(context_, contents, old_contents);
        }
        pdf_array_push(context_, contents, block.get());
    });
    content_.clear();
    if (!seen_in) {
        mu_call(context_, [&] { pdf_dict_put(context_, page, PDF_NAME(Contents), contents); });
        return 1;
    }
    return shown_share(block.get(), contents, *seen_in);
}

bool PageCanvas::drawn_as_written(pdf_obj* contents, const PageRect& area) {
    // Content that closes all it opens leaves the block, drawn last, as it was written: it
    // shows in full unless an annotation lies over it.
    const std::optional<std::string> own = own_content(context_, contents);
    return own && closes_what_it_opens(*own) && !annotated_over(context_, page_.get(), area);
}

namespace {

// The share of `drawn`'s area that lies within `page`.
double share_within(const PageRect& drawn, const PageRect& page) {
    if (drawn.x1 <= drawn.x0 || drawn.y1 <= drawn.y0) return 1;  // nothing drawn: judged elsewhere
    const double area = drawn.width() * drawn.height();
    const double width = std::min(drawn.x1, page.x1) - std::max(drawn.x0, page.x0);
    const double height = std::min(drawn.y1, page.y1) - std::max(drawn.y0, page.y0);
    return width > 0 && height > 0 ? width * height / area : 0;
}

}  // namespace

double PageCanvas::shown_share(pdf_obj* block, pdf_obj* contents, const PageRect& seen_in) {
    constexpr double SCALE = 1;
    pdf_obj* page = page_.get()->obj;
    // The block alone, which interprets only our own few operators, shows where it draws and
    // how dark it makes paper there.
    mu_call(context_, [&] { pdf_dict_put(context_, page, PDF_NAME(Contents), block); });
    const PageRect drawn = page_.content_bounds();
    const PageRect area{std::max(drawn.x0, seen_in.x0) - 1, std::max(drawn.y0, seen_in.y0) - 1,
                        std::min(drawn.x1, seen_in.x1) + 1, std::min(drawn.y1, seen_in.y1) + 1};
    const bool drawn_there = area.x1 > area.x0 + 2 && area.y1 > area.y0 + 2;
    // A drawing mostly beyond the page's edges (a watermark on a page of a few points) shows too
    // little of itself, however it is drawn.
    const double within = share_within(drawn, seen_in);
    if (drawn_there && within < VISIBLE_ENOUGH) {
        mu_call(context_, [&] { pdf_dict_put(context_, page, PDF_NAME(Contents), contents); });
        hidden_by_ = HiddenBy::small_page;
        return within;
    }
    if (!drawn_there || drawn_as_written(contents, area)) {
        mu_call(context_, [&] { pdf_dict_put(context_, page, PDF_NAME(Contents), contents); });
        // Nothing drawn at all: the page's own resources swallowed it; drawn beside the page:
        // the page is too small for it.
        const bool drew_nothing = drawn.x1 <= drawn.x0 || drawn.y1 <= drawn.y0;
        if (!drawn_there) hidden_by_ = drew_nothing ? HiddenBy::content : HiddenBy::small_page;
        return drawn_there ? 1 : 0;
    }
    // Should the render show the block hidden, an annotation over it is the likelier cause.
    hidden_by_ = HiddenBy::content;
    for (const Covering& covering : page_.coverings()) {
        if (covering.area.x0 < area.x1 && covering.area.x1 > area.x0 && covering.area.y0 < area.y1 &&
            covering.area.y1 > area.y0)
            hidden_by_ = covering.form_field ? HiddenBy::form_field : HiddenBy::annotation;
    }
    const std::vector<unsigned char> alone = page_.render_area(area, SCALE, true);
    mu_call(context_, [&] { pdf_dict_put(context_, page, PDF_NAME(Contents), contents); });
    // Drawn last, the block leaves each of its pixels at least as dark as on empty paper,
    // whatever lies beneath; a pixel left lighter shows that the block was not drawn as written.
    const std::vector<unsigned char> after = page_.render_area(area, SCALE);
    constexpr int INK = 8, ROUNDING = 6;
    std::size_t inked = 0, shown = 0;
    const std::size_t bytes = std::min(alone.size(), after.size()) / 3 * 3;
    // Without branches, so that the compiler can take many pixels at once.
    for (std::size_t i = 0; i < bytes; i += 3) {
        const int a0 = alone[i], a1 = alone[i + 1], a2 = alone[i + 2];
        const unsigned ink = (a0 < 255 - INK) | (a1 < 255 - INK) | (a2 < 255 - INK);
        const unsigned covered =
            (after[i] <= a0 + ROUNDING) & (after[i + 1] <= a1 + ROUNDING) & (after[i + 2] <= a2 + ROUNDING);
        inked += ink;
        shown += ink & covered;
    }
    // A drawing that darkens nothing (a text of blanks) has nothing that the page could hide.
    return inked == 0 ? 1 : static_cast<double>(shown) / inked;
}

}  // namespace ferolin
