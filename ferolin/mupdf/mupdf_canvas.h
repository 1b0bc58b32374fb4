// Drawing on PDF pages: objects shared by every page that draws them, and a canvas that
// appends drawing to one page's content and checks that it shows.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ferolin/base/failures.h"
#include "ferolin/mupdf/mupdf_document.h"
#include "ferolin/mupdf/mupdf_image.h"

namespace ferolin {

// Objects added once to a document and shared by every page that draws them: fonts, images,
// opacity states. Holds one reference to each until it is destroyed.
class SharedResources {
public:
    explicit SharedResources(MuDocument& document);
    ~SharedResources();
    SharedResources(const SharedResources&) = delete;
    SharedResources& operator=(const SharedResources&) = delete;

    // The face in WinAnsi encoding, as a simple font that needs no embedding.
    pdf_obj* win_ansi_font(const char* base14_font);
    // The face embedded with Identity-H encoding, for text beyond WinAnsi; `font` is the face
    // that maps letters to the glyph numbers that its text must use.
    pdf_obj* unicode_font(const char* base14_font, fz_font** font);
    pdf_obj* image(const MuImage& image);
    pdf_obj* opacity_state(double opacity);
    // A content stream with `text`, one for all pages that draw the same ("q").
    pdf_obj* content_stream(const std::string& text);
    // How wide `letters` are set in the face, in ems (its glyphs' advances added up).
    double advance(const char* base14_font, const std::vector<char32_t>& letters);

private:
    struct Entry {
        std::string key;
        pdf_obj* object;
        fz_font* font;  // only for unicode fonts
    };
    pdf_obj* find(const std::string& key, fz_font** font = nullptr) const;
    pdf_obj* keep(std::string key, pdf_obj* added, fz_font* font = nullptr);

    fz_context* context_;
    pdf_document* document_;
    std::vector<Entry> entries_;
};

// What finish() must report at least for a drawing to count as shown.
inline constexpr double VISIBLE_ENOUGH = 0.5;
// Why a drawing would not show: the page's own content is damaged and swallows what follows, a
// form field or another annotation lies over it, or the page is too small to hold any of it.
enum class HiddenBy { content, form_field, annotation, small_page };
// "Auf Seite 2 wäre die Unterschrift nicht zu sehen, weil dort ein Formularfeld liegt. Es wurde
// nichts gespeichert." for `what` ("die Unterschrift") on page `page_number`, with the reason `by`.
InvalidInputError hidden_on_page(int page_number, const std::string& what, HiddenBy by);

// Collects drawing operations in page space and appends them on top of a page's content,
// with the existing content's graphics state isolated by q/Q.
class PageCanvas {
public:
    PageCanvas(MuPage& page, SharedResources& resources);

    // Text in a base-14 face, its baseline starting at (x, y). Text that WinAnsi covers (German
    // letters, the euro sign) uses the plain font; other text the embedded face. Throws
    // InvalidInputError for a letter the face lacks: nothing is ever replaced by "?".
    void draw_text(const std::string& utf8, const char* base14_font, double size, double x, double y, double red,
                   double green, double blue);
    // What is drawn until end_turn() is turned by `degrees` counter-clockwise, as seen, about
    // (x, y) in page space.
    void turn_about(double degrees, double x, double y);
    void end_turn();
    // Text that is not drawn but read (render mode 3): screen readers, search and copy find it
    // where the ink of a scanned word lies. It is stretched or narrowed to `width`.
    void draw_hidden_text(const std::string& utf8, const char* base14_font, double size, double x, double y,
                          double width);
    // Fill (and stroke) opacity from 0 to 1 for what is drawn after this call.
    void set_fill_opacity(double opacity);
    // An image fitted into `box` with its aspect ratio kept and centred in it; transparency
    // becomes a soft mask.
    void draw_image(const MuImage& image, const PageRect& box);
    // Keeps the page's existing content inside `user_area` (PDF user space), so that nothing
    // it drew outside the former page shows in an added strip.
    void clip_existing_content(const PageRect& user_area);
    // Shows the page's existing content turned by `degrees` counter-clockwise, as seen, about
    // (x, y) in page space: a crooked scan set level.
    void turn_existing_content(double degrees, double x, double y);
    // Opens a marked-content sequence with the structure type `role` and `mcid` around what is
    // drawn until end_tag(); a negative MCID (an untagged document) opens none.
    void begin_tag(const char* role, int mcid);
    void end_tag();
    // Marks what is drawn as an artifact with these properties ("<< /Type /Pagination >>"), so
    // that screen readers and text export of tagged files skip it as page decoration.
    void mark_as_artifact(const std::string& properties);
    // Appends everything drawn so far to the page. With `seen_in` (page space), returns how much
    // of the drawing shows there: the share of the pixels it darkens on empty paper that are at
    // least as dark on this page, from 0 (hidden, say by damaged page content) to 1; a drawing
    // that darkens nothing (a text of blanks), and any drawing without `seen_in`, gives 1.
    double finish(const std::optional<PageRect>& seen_in = std::nullopt);
    // After finish() reported a drawing hidden in part: why.
    HiddenBy hidden_by() const { return hidden_by_; }

private:
    // finish()'s measure for the new `contents`, whose last stream is `block`.
    double shown_share(pdf_obj* block, pdf_obj* contents, const PageRect& seen_in);
    // Whether the new `contents` settle without a render that their last stream shows in
    // `area` as it would on empty paper.
    bool drawn_as_written(pdf_obj* contents, const PageRect& area);
    // The name under which `object` is listed in the page's /Resources sub-dictionary `kind`,
    // added under a new name when it is not listed yet.
    std::string resource_name(pdf_obj* kind, pdf_obj* object);
    // The font resource and the string operand that set `letters` in the face.
    std::pair<std::string, std::string> set_in(const std::vector<char32_t>& letters, const char* base14_font);

    MuPage& page_;
    SharedResources& resources_;
    fz_context* context_;
    pdf_document* document_;
    std::string marked_content() const;

    std::string content_;
    std::string clip_;
    std::string existing_turn_;
    std::string artifact_;
    bool tag_open_ = false;
    HiddenBy hidden_by_ = HiddenBy::content;
    std::vector<std::pair<pdf_obj*, std::string>> names_;
    std::vector<pdf_obj*> own_kinds_;  // resource kinds already copied onto this page
};

}  // namespace ferolin
