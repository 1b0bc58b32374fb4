// A small RAII layer over MuPDF for editing PDF pages: open with the encryption report,
// page rectangles in page space (origin top-left of the visible page, y downward), text and
// image blocks, page boxes, drawing on top of a page, and saving.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ferolin/mupdf/mupdf_context.h"
#include "ferolin/platform/output_file.h"
#include "ferolin/base/page_rect.h"

extern "C" {
#include <mupdf/pdf.h>
}

class Buffer;

namespace ferolin {

class MuPage;

class MuDocument {
public:
    // Opens `path` with the pages that qpdf finds in it, which is what every tool and the
    // information tab count: a file without pages, or one that qpdf cannot read or that needs a
    // password, is refused here. Where MuPDF reads a damaged file differently (an xref loop can
    // leave it no pages), it works on the document as qpdf rebuilds it.
    MuDocument(MuContext& context, const std::string& path);
    ~MuDocument();
    MuDocument(const MuDocument&) = delete;
    MuDocument& operator=(const MuDocument&) = delete;

    // Whether the file carries encryption (also when it opens without a password).
    bool is_encrypted() const;
    // Throws ProtectedFileError for a file that does not open without a password.
    void require_unprotected() const;
    // The pages the page tree holds, counted once by walking it (a lying /Count is repaired).
    int page_count();
    // From the second page on, pages are found through MuPDF's page map, built once: without
    // it every lookup walks the page tree from its root, quadratic in pages for the flat trees
    // most writers make.
    MuPage load_page(int index);
    // Writes the whole document with Flate-compressed streams through write_output_file(), and
    // reads the written file again before it replaces anything (all pages there, readable).
    // `compact` also drops unused objects, merges identical ones and compresses the streams of
    // images and fonts that are stored uncompressed. A damaged object found only now fails as
    // a failure to read the input. `check` may look at the written file too.
    void save(const std::string& output_path, bool compact = false, const OutputCheck& check = nullptr);

    fz_context* context() const { return context_; }
    pdf_document* get() const { return document_; }

private:
    void open_file();
    void open_memory(std::shared_ptr<Buffer> data);
    // The pages counted afresh, -1 when the page tree cannot be walked.
    int recount_pages();
    void drop_page_map();

    fz_context* context_;
    std::string path_;
    std::shared_ptr<Buffer> memory_;  // the bytes a document opened from memory reads
    pdf_document* document_ = nullptr;
    int pages_loaded_ = 0;
    int page_count_ = -1;
    bool page_map_ = false;
};

class MuPage {
public:
    MuPage(MuDocument& document, int index);
    ~MuPage();
    MuPage(MuPage&& other) noexcept;
    MuPage(const MuPage&) = delete;
    MuPage& operator=(const MuPage&) = delete;
    MuPage& operator=(MuPage&&) = delete;

    // The visible page: (0, 0, width, height).
    PageRect visible_rect() const;
    // Bounding boxes of the lines of text, in MuPDF's order.
    std::vector<PageRect> text_lines() const;
    // Bounding boxes of the text blocks, then of the images shown, in MuPDF's order.
    std::vector<PageRect> text_and_image_blocks() const;
    // Lengthens the visible page at its bottom edge; the content keeps its place. Returns the
    // former visible page in PDF user space, the area to which the existing content stays clipped.
    PageRect extend_bottom(double height);
    // Narrows the visible page to `area` (page space) through its crop box; the content stays.
    void show_only(const PageRect& area);
    // The whole page with its annotations at `scale` pixels per point: RGB without alpha, its
    // rows packed (stride = width * 3).
    MuOwned<fz_pixmap, fz_drop_pixmap> render(double scale) const;
    // The page rendered within `area` (page space) at `scale` pixels per point: RGB rows. With
    // `contents_only`, without the page's annotations.
    std::vector<unsigned char> render_area(const PageRect& area, double scale, bool contents_only = false) const;
    // Where the page's content draws (annotations aside), in page space.
    PageRect content_bounds() const;
    // Maps page space into the page's PDF user space (the page's rotation and boxes included).
    fz_matrix page_to_user() const;
    pdf_page* get() const { return page_; }
    fz_context* context() const { return context_; }

private:
    // Refuses a raster of `area` at `scale` beyond MAX_IMAGE_PIXELS, before any is allocated.
    void require_renderable(const PageRect& area, double scale) const;

    fz_context* context_;
    pdf_document* document_;
    int index_;
    pdf_page* page_ = nullptr;
};

// An image file as MuPDF decodes it.
class MuImage {
public:
    MuImage(MuContext& context, const std::string& path);
    ~MuImage();
    MuImage(const MuImage&) = delete;
    MuImage& operator=(const MuImage&) = delete;

    int width() const { return image_->w; }
    int height() const { return image_->h; }
    fz_image* get() const { return image_; }

    // What decoding every pixel showed: the decoder's first complaint about damaged or missing
    // data (empty when it had none), and whether the image, laid on white paper, shows anything
    // at all (not fully transparent, not one colour all over).
    struct Decoded {
        std::string damage;
        bool shows_ink;
    };
    Decoded decode();

private:
    MuContext& context_;
    fz_image* image_ = nullptr;
};

// The letters of `utf8` that no font of ours can draw in the base-14 face `base14_font`
// (WinAnsi covers German; the face's own glyphs cover most Latin, Greek and Cyrillic).
std::vector<char32_t> undrawable_letters(MuContext& context, const std::string& utf8, const char* base14_font);
// JPEG data of a grey, RGB or CMYK pixmap without alpha at `quality` (1 to 100), RGB with
// 4:2:0 subsampling; empty when it cannot be encoded.
std::vector<unsigned char> jpeg_of(fz_context* context, fz_pixmap* pixmap, int quality, bool accurate = false);

// Throws InvalidInputError naming every letter of `text` that the face cannot draw, with its
// code ("王 (U+738B)"), after `what` ("Der Name"); nothing is ever replaced by "?".
void require_drawable_letters(MuContext& context, const std::string& text, const char* base14_font,
                              const char* what);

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
    // Fill (and stroke) opacity from 0 to 1 for what is drawn after this call.
    void set_fill_opacity(double opacity);
    // An image fitted into `box` with its aspect ratio kept and centred in it; transparency
    // becomes a soft mask.
    void draw_image(const MuImage& image, const PageRect& box);
    // Keeps the page's existing content inside `user_area` (PDF user space), so that nothing
    // it drew outside the former page shows in an added strip.
    void clip_existing_content(const PageRect& user_area);
    // Opens a marked-content sequence with the structure type `role` and `mcid` around what is
    // drawn until end_tag(); a negative MCID (an untagged document) opens none.
    void begin_tag(const char* role, int mcid);
    void end_tag();
    // Marks what is drawn as an artifact with these properties ("<< /Type /Pagination >>"), so
    // that screen readers and text export of tagged files skip it as page decoration.
    void mark_as_artifact(const std::string& properties);
    // Appends everything drawn so far to the page. With `seen_in` (page space), returns how much
    // of the drawing shows there: the share of the pixels it darkens on empty paper that are at
    // least as dark on this page, from 0 (hidden, say by damaged page content, or nothing to see)
    // to 1; without `seen_in`, 1.
    double finish(const std::optional<PageRect>& seen_in = std::nullopt);

private:
    // finish()'s measure for the new `contents`, whose last stream is `block`.
    double shown_share(pdf_obj* block, pdf_obj* contents, const PageRect& seen_in);
    // The name under which `object` is listed in the page's /Resources sub-dictionary `kind`,
    // added under a new name when it is not listed yet.
    std::string resource_name(pdf_obj* kind, pdf_obj* object);

    MuPage& page_;
    SharedResources& resources_;
    fz_context* context_;
    pdf_document* document_;
    std::string marked_content() const;

    std::string content_;
    std::string clip_;
    std::string artifact_;
    bool tag_open_ = false;
    std::vector<std::pair<pdf_obj*, std::string>> names_;
    std::vector<pdf_obj*> own_kinds_;  // resource kinds already copied onto this page
};

}  // namespace ferolin
