// A small RAII layer over MuPDF for editing PDF pages: open with the encryption report, page
// rectangles in page space (origin top-left of the visible page, y downward), text and image
// blocks, page boxes, rendering, and saving. Drawing on pages is in mupdf_canvas.h.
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

class Job;
class MuPage;

class MuDocument {
public:
    // Opens `path`. A file that MuPDF reads without a complaint or a repair is taken as it reads
    // it; for any other, the pages that qpdf finds decide, which is what every tool and the
    // information tab count: a file without pages, or one that qpdf cannot read, is refused here,
    // and where MuPDF reads a damaged file differently (an xref loop can leave it no pages), it
    // works on the document as qpdf rebuilds it.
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
    // a failure to read the input. `check` may look at the written file too. A cancelled `job`
    // stops the writing and leaves nothing behind.
    void save(const std::string& output_path, bool compact = false, const OutputCheck& check = nullptr,
              const Job* job = nullptr);

    // Writes the document into `stage_path`, a file that exists, as save() describes, but neither
    // made durable nor read back: for a stage that a second writer reads, and for save() itself.
    // With `decrypted`, a protected document is written without its protection, for a second
    // writer that puts it back: objects renumbered by `compact` would otherwise keep the keys of
    // their old numbers, which the older encryptions derive from the number.
    void save_stage(const std::string& stage_path, bool compact, const Job* job, bool decrypted = false);

    fz_context* context() const { return context_; }
    pdf_document* get() const { return document_; }

private:
    void open_file();
    // Opens the file and counts its pages: -1 when MuPDF cannot open it or walk its page tree.
    int open_file_and_count();
    bool was_repaired() const;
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

// What an annotation of a page covers, drawn over the page's content: a form field's widget,
// or another annotation (a note, a stamp, a highlight).
struct Covering {
    PageRect area;  // page space
    bool form_field;
};

// Where a page's text blocks and its images lie, in page space.
struct PageBlocks {
    std::vector<PageRect> text;
    std::vector<PageRect> images;
};

// A word printed on a page and its box in page space.
struct PrintedWord {
    std::string text;
    PageRect box;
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
    // The words of the page's text (split at spaces), line by line in MuPDF's order.
    std::vector<PrintedWord> words() const;
    // Bounding boxes of the text blocks, then of the images shown, in MuPDF's order.
    std::vector<PageRect> text_and_image_blocks() const;
    // The same, text and images apart.
    PageBlocks blocks() const;
    // The areas of the annotations and form fields that are drawn over the page; links and
    // pop-up notes, which show nothing on the page, are left out.
    std::vector<Covering> coverings() const;
    // Lengthens the visible page at its bottom edge; the content keeps its place. Returns the
    // former visible page in PDF user space, the area to which the existing content stays clipped.
    PageRect extend_bottom(double height);
    // Narrows the visible page to `area` (page space) through its crop box; the content stays.
    void show_only(const PageRect& area);
    // Turns the page as viewers show it by `quarters` quarter turns clockwise (its /Rotate).
    void turn_clockwise(int quarters);
    // The whole page with its annotations at `scale` pixels per point: RGB (or, with `grey`,
    // grey) without alpha, its rows packed (stride = width * components).
    MuOwned<fz_pixmap, fz_drop_pixmap> render(double scale, bool grey = false) const;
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

}  // namespace ferolin
