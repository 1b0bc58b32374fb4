// A small RAII layer over MuPDF for editing PDF pages: open with the encryption report,
// page rectangles in page space (origin top-left of the visible page, y downward), text and
// image blocks, page boxes, drawing on top of a page, and saving.
#pragma once

#include <string>
#include <vector>

#include "ferolin/operations/mupdf_context.h"
#include "ferolin/operations/page_rect.h"

extern "C" {
#include <mupdf/pdf.h>
}

namespace ferolin {

class MuPage;

class MuDocument {
public:
    MuDocument(MuContext& context, const std::string& path);
    ~MuDocument();
    MuDocument(const MuDocument&) = delete;
    MuDocument& operator=(const MuDocument&) = delete;

    // Whether the file carries encryption (also when it opens without a password).
    bool is_encrypted() const;
    int page_count() const;
    MuPage load_page(int index);
    // Writes the whole document with Flate-compressed streams through write_output_file().
    void save(const std::string& output_path);

    fz_context* context() const { return context_; }
    pdf_document* get() const { return document_; }

private:
    fz_context* context_;
    pdf_document* document_ = nullptr;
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
    // Bounding boxes of the text blocks, then of the images shown, in MuPDF's order.
    std::vector<PageRect> text_and_image_blocks() const;
    // Lengthens the visible page at its bottom edge; the content keeps its place.
    void extend_bottom(double height);
    // Maps page space into the page's PDF user space (the page's rotation and boxes included).
    fz_matrix page_to_user() const;
    pdf_page* get() const { return page_; }
    fz_context* context() const { return context_; }

private:
    fz_context* context_;
    pdf_document* document_;
    pdf_page* page_ = nullptr;
};

// Collects drawing operations in page space and appends them on top of a page's content,
// with the existing content's graphics state isolated by q/Q.
class PageCanvas {
public:
    explicit PageCanvas(MuPage& page);

    // Text in a base-14 font, its baseline starting at (x, y); UTF-8 is set in WinAnsi
    // encoding, which covers the German letters and the euro sign.
    void draw_text(const std::string& utf8, const char* base14_font, double size, double x, double y, double red,
                   double green, double blue);
    // Fill (and stroke) opacity from 0 to 1 for what is drawn after this call.
    void set_fill_opacity(double opacity);
    // An image file fitted into `box` with its aspect ratio kept (left-aligned, centred
    // vertically); transparency becomes a soft mask.
    void draw_image(const std::string& path, const PageRect& box);
    // Appends everything drawn so far to the page.
    void finish();

private:
    // Puts the newly added object under a new name into the page's /Resources sub-dictionary
    // `kind`; takes over the caller's reference to it, also on failure.
    std::string add_resource(pdf_obj* kind, pdf_obj* added);
    std::string font_resource(const char* base14_font);

    MuPage& page_;
    fz_context* context_;
    pdf_document* document_;
    std::string content_;
    std::vector<std::pair<std::string, std::string>> fonts_;  // base-14 name, resource name
};

}  // namespace ferolin
