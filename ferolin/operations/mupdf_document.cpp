/*
 * Opens a PDF through MuPDF, reads page boxes and block boxes, and edits the document's objects in
 * memory; the disk is written by save(). Drawing on a page is gathered as content-stream operators
 * in content_, while fonts, images and opacity states go into the page's resources at once.
 * finish() turns the gathered text into streams, so it has to run before save(). Pages and
 * canvases hold plain pointers and references, so the context must outlive the document, the
 * document its pages, and a page its canvas.
 */
#include "ferolin/operations/mupdf_document.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/output_file.h"

namespace ferolin {
namespace {

// MuPDF hands back the box together with the matrix; just the matrix is used here, and
// page_to_user() inverts it.
fz_matrix user_to_page(fz_context* context, pdf_page* page) {
    fz_rect mediabox;
    fz_matrix ctm;
    mu_call(context, [&] { pdf_page_transform(context, page, &mediabox, &ctm); });
    return ctm;
}

PageRect to_page_rect(fz_rect rect) {
    return {rect.x0, rect.y0, rect.x1, rect.y1};
}

// A PDF literal string: bytes outside printable ASCII as octal escapes.
std::string pdf_string(const std::string& bytes) {
    // Parentheses and backslashes would end or alter the literal, so they get a backslash: a(b
    // becomes (a\(b). A byte such as 0xFC becomes \374.
    std::string result = "(";
    for (unsigned char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            result += '\\';
            result += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            // Room for the backslash, three digits and the closing zero. The fixed three digits
            // keep a digit that follows in the text from being read as part of the escape.
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            result += octal;
        } else {
            result += static_cast<char>(c);
        }
    }
    return result + ")";
}

// UTF-8 text in Windows-1252 (WinAnsi); characters it lacks become '?'.
std::string to_win_ansi(const std::string& utf8) {
    std::string result;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length of the sequence, and the shifted mask keeps its payload
        // bits. For the euro sign E2 82 AC the length is 3, the mask 0x0f leaves 2, and two steps
        // of six bits give 0x82 and then 0x20AC.
        const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        int code = length == 1 ? lead : lead & (0x3f >> (length - 1));
        // A sequence cut off by the end of the text stops here; the step by its full length then
        // ends the outer loop.
        for (int k = 1; k < length && i + k < utf8.size(); ++k) code = (code << 6) | (utf8[i + k] & 0x3f);
        i += length;
        const int mapped = fz_windows_1252_from_unicode(code);
        result += static_cast<char>(mapped < 0 ? '?' : mapped);
    }
    return result;
}

// The six numbers in the order the cm operator takes them.
std::string matrix_operands(const fz_matrix& m) {
    return pdf_number(m.a) + " " + pdf_number(m.b) + " " + pdf_number(m.c) + " " + pdf_number(m.d) + " " +
           pdf_number(m.e) + " " + pdf_number(m.f);
}

// Owns one reference to a PDF object.
class ObjectReference {
public:
    // Takes over the caller's reference without adding one, hence no copying: two owners would
    // drop it twice.
    ObjectReference(fz_context* context, pdf_obj* object) : context_(context), object_(object) {}
    ~ObjectReference() { pdf_drop_obj(context_, object_); }
    ObjectReference(const ObjectReference&) = delete;
    ObjectReference& operator=(const ObjectReference&) = delete;
    pdf_obj* get() const { return object_; }

private:
    fz_context* context_;
    pdf_obj* object_;
};

}  // namespace

MuDocument::MuDocument(MuContext& context, const std::string& path) : context_(context.get()) {
    // When opening fails, the constructor throws and the destructor does not run; document_ is
    // still null then, so there is nothing to release.
    mu_call(context_, [&] { document_ = pdf_open_document(context_, path.c_str()); });
}

MuDocument::~MuDocument() {
    pdf_drop_document(context_, document_);
}

bool MuDocument::is_encrypted() const {
    return document_->crypt != nullptr;
}

int MuDocument::page_count() const {
    int count = 0;
    mu_call(context_, [&] { count = pdf_count_pages(context_, document_); });
    return count;
}

// The index counts from 0, as in MuPDF.
MuPage MuDocument::load_page(int index) {
    return MuPage(*this, index);
}

void MuDocument::save(const std::string& output_path) {
    write_output_file(output_path, [this](const std::string& temporary_path) {
        pdf_write_options options = pdf_default_write_options;
        options.do_compress = 1;
        // A MuPDF failure leaves this lambda as MuPdfError, which makes write_output_file()
        // discard the temporary file and pass an error on.
        mu_call(context_, [&] { pdf_save_document(context_, document_, temporary_path.c_str(), &options); });
    });
}

MuPage::MuPage(MuDocument& document, int index) : context_(document.context()), document_(document.get()) {
    mu_call(context_, [&] { page_ = pdf_load_page(context_, document_, index); });
}

// The source is left with a null page, which its destructor skips, so the page is dropped once.
MuPage::MuPage(MuPage&& other) noexcept
    : context_(other.context_), document_(other.document_), page_(std::exchange(other.page_, nullptr)) {}

MuPage::~MuPage() {
    if (page_) fz_drop_page(context_, &page_->super);
}

PageRect MuPage::visible_rect() const {
    fz_rect bounds;
    mu_call(context_, [&] { bounds = pdf_bound_page(context_, page_); });
    return to_page_rect(bounds);
}

std::vector<PageRect> MuPage::text_and_image_blocks() const {
    fz_stext_page* text = nullptr;
    fz_stext_options options = {};
    // Without this flag MuPDF leaves images out of the structured text, and no image blocks would
    // be found.
    options.flags = FZ_STEXT_PRESERVE_IMAGES;
    mu_call(context_, [&] { text = fz_new_stext_page_from_page(context_, &page_->super, &options); });
    // The vectors are filled outside mu_call(), because C++ objects must not be changed across the
    // setjmp region. Keeping two lists lets texts come before images whatever their order on the
    // page.
    std::vector<PageRect> texts, images;
    for (fz_stext_block* block = text->first_block; block; block = block->next) {
        if (block->type == FZ_STEXT_BLOCK_TEXT) texts.push_back(to_page_rect(block->bbox));
        if (block->type == FZ_STEXT_BLOCK_IMAGE) images.push_back(to_page_rect(block->bbox));
    }
    // The blocks belong to the text page, so their boxes are copied out before it is dropped.
    fz_drop_stext_page(context_, text);
    texts.insert(texts.end(), images.begin(), images.end());
    return texts;
}

fz_matrix MuPage::page_to_user() const {
    return fz_invert_matrix(user_to_page(context_, page_));
}

void MuPage::extend_bottom(double height) {
    // Page space runs downward, so a larger y1 adds a strip below. On an unrotated 595 x 842 page
    // with its origin at 0, a height of 100 gives (0, 0, 595, 942), which maps to y from -100 to
    // 842 in user space. For a rotated page the matrix picks the matching side.
    const PageRect visible = visible_rect();
    const fz_rect extended =
        fz_transform_rect(fz_make_rect(visible.x0, visible.y0, visible.x1, visible.y1 + height), page_to_user());
    mu_call(context_, [&] {
        pdf_obj* page = page_->obj;
        // The box may be inherited from a parent node, but the result is written on the page
        // itself, so that other pages under that node keep their size. The union also keeps media
        // outside the visible part.
        fz_rect media = pdf_to_rect(context_, pdf_dict_get_inheritable(context_, page, PDF_NAME(MediaBox)));
        pdf_dict_put_rect(context_, page, PDF_NAME(MediaBox), fz_union_rect(media, extended));
        pdf_obj* crop_box = pdf_dict_get_inheritable(context_, page, PDF_NAME(CropBox));
        // A crop box limits what is shown, so it has to grow too or the new strip would stay
        // hidden. Without one, the media box decides.
        if (pdf_is_array(context_, crop_box)) {
            fz_rect crop = pdf_to_rect(context_, crop_box);
            pdf_dict_put_rect(context_, page, PDF_NAME(CropBox), fz_union_rect(crop, extended));
        }
    });
}

PageCanvas::PageCanvas(MuPage& page) : page_(page), context_(page.context()), document_(page.get()->doc) {}

void PageCanvas::draw_text(const std::string& utf8, const char* base14_font, double size, double x, double y,
                           double red, double green, double blue) {
    // Fetched before content_ is touched, so a font that cannot be added leaves the gathered
    // operators as they were.
    const std::string font = font_resource(base14_font);
    // Page space runs downward, so the text matrix flips y to keep the glyphs upright.
    content_ += "BT /" + font + " " + pdf_number(size) + " Tf " + pdf_number(red) + " " + pdf_number(green) + " " +
                pdf_number(blue) + " rg 1 0 0 -1 " + pdf_number(x) + " " + pdf_number(y) + " Tm " +
                pdf_string(to_win_ansi(utf8)) + " Tj ET\n";
}

void PageCanvas::draw_image(const std::string& path, const PageRect& box) {
    fz_image* image = nullptr;
    pdf_obj* added = nullptr;
    int pixels_wide = 0, pixels_high = 0;
    mu_call(context_, [&] {
        image = fz_new_image_from_file(context_, path.c_str());
        // The inner block releases the image whether or not adding it worked; the rethrow then
        // reaches the catch in mu_call(), which makes it a MuPdfError. The pixel sizes are copied
        // because the image is gone by the time they are used.
        fz_try(context_) {
            pixels_wide = image->w;
            pixels_high = image->h;
            added = pdf_add_image(context_, document_, image);
        }
        fz_always(context_) {
            fz_drop_image(context_, image);
        }
        fz_catch(context_) {
            fz_rethrow(context_);
        }
    });
    const std::string name = add_resource(PDF_NAME(XObject), added);

    // The smaller ratio makes both sides fit. An image of 400 x 200 pixels in a box of 100 x 100
    // gets scale 0.25, so it is 100 wide and 50 high; its bottom lies at y0 + 75, with 25 free
    // above and below.
    const double scale = std::min(box.width() / pixels_wide, box.height() / pixels_high);
    const double width = pixels_wide * scale, height = pixels_high * scale;
    const double bottom = box.y0 + (box.height() + height) / 2;
    // The image fills the unit square; flip it so that its top lies at the smaller y.
    content_ += "q " + pdf_number(width) + " 0 0 " + pdf_number(-height) + " " + pdf_number(box.x0) + " " +
                pdf_number(bottom) + " cm /" + name + " Do Q\n";
}

void PageCanvas::set_fill_opacity(double opacity) {
    pdf_obj* added = nullptr;
    mu_call(context_, [&] {
        pdf_obj* state = pdf_new_dict(context_, document_, 3);
        fz_try(context_) {
            pdf_dict_put(context_, state, PDF_NAME(Type), PDF_NAME(ExtGState));
            // The key ca sets the opacity for filling, CA the one for strokes.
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
    // Written outside any q/Q pair of its own, so it holds for later drawing until another opacity
    // is set or finish() closes the group.
    content_ += "/" + add_resource(PDF_NAME(ExtGState), added) + " gs\n";
}

std::string PageCanvas::font_resource(const char* base14_font) {
    // Each font is added once per canvas; later calls reuse its resource name.
    for (const auto& [font, name] : fonts_) {
        if (font == base14_font) return name;
    }
    fz_font* font = nullptr;
    pdf_obj* added = nullptr;
    mu_call(context_, [&] {
        font = fz_new_base14_font(context_, base14_font);
        fz_try(context_) {
            // The encoding has to match the bytes that to_win_ansi() produces, or the codes would
            // select other glyphs.
            added = pdf_add_simple_font(context_, document_, font, PDF_SIMPLE_ENCODING_LATIN);
        }
        fz_always(context_) {
            fz_drop_font(context_, font);
        }
        fz_catch(context_) {
            fz_rethrow(context_);
        }
    });
    const std::string name = add_resource(PDF_NAME(Font), added);
    fonts_.emplace_back(base14_font, name);
    return name;
}

std::string PageCanvas::add_resource(pdf_obj* kind, pdf_obj* added) {
    // Taken over before anything can throw, so the reference is released on failure too. On
    // success the dictionary holds its own.
    const ObjectReference object(context_, added);
    // A plain array, since no std::string may be built inside the setjmp region.
    char name[32] = {};
    mu_call(context_, [&] {
        pdf_obj* page = page_.get()->obj;
        pdf_obj* resources = pdf_dict_get(context_, page, PDF_NAME(Resources));
        if (!resources) {
            // Inherited resources are copied onto the page, so that the additions stay its own.
            pdf_obj* inherited = pdf_dict_get_inheritable(context_, page, PDF_NAME(Resources));
            resources = inherited ? pdf_copy_dict(context_, inherited) : pdf_new_dict(context_, document_, 2);
            // The page now owns the dictionary, which keeps the borrowed pointer valid for the
            // steps below.
            pdf_dict_put_drop(context_, page, PDF_NAME(Resources), resources);
        }
        pdf_obj* group = pdf_dict_get(context_, resources, kind);
        if (!group) group = pdf_dict_put_dict(context_, resources, kind, 2);
        // Looks for the first free name, so entries from an earlier edit stay: with Ferolin1 and
        // Ferolin2 taken, the object becomes Ferolin3.
        for (int i = 1;; ++i) {
            fz_snprintf(name, sizeof name, "Ferolin%d", i);
            if (!pdf_dict_gets(context_, group, name)) break;
        }
        pdf_dict_puts(context_, group, name, object.get());
    });
    return name;
}

void PageCanvas::finish() {
    // With nothing drawn, the page's contents stay untouched.
    if (content_.empty()) return;
    const std::string before = "q\n";
    // The old content runs between q and Q, so a matrix or colour it leaves behind does not reach
    // the additions. These get their own group, whose cm lets them use page space. The matrix is
    // read now, so a page lengthened before this call is taken into account.
    const std::string after = "Q\nq " + matrix_operands(page_.page_to_user()) + " cm\n" + content_ + "Q\n";
    mu_call(context_, [&] {
        pdf_obj* page = page_.get()->obj;
        pdf_obj* old_contents = pdf_dict_get(context_, page, PDF_NAME(Contents));
        pdf_obj* contents = pdf_new_array(context_, document_, 3);
        fz_buffer* buffer = nullptr;
        // The pointer changes inside the try block and is read after a possible longjmp; without
        // fz_var its value there could be stale.
        fz_var(buffer);
        fz_try(context_) {
            buffer = fz_new_buffer_from_copied_data(context_, reinterpret_cast<const unsigned char*>(before.data()),
                                                    before.size());
            pdf_array_push_drop(context_, contents, pdf_add_stream(context_, document_, buffer, nullptr, 0));
            // The old contents may be an array, one stream or absent. An array is spread out piece
            // by piece, since its entries must be streams, not arrays.
            if (pdf_is_array(context_, old_contents)) {
                for (int i = 0; i < pdf_array_len(context_, old_contents); ++i)
                    pdf_array_push(context_, contents, pdf_array_get(context_, old_contents, i));
            } else if (old_contents) {
                pdf_array_push(context_, contents, old_contents);
            }
            fz_drop_buffer(context_, buffer);
            // Cleared before the next allocation: if that fails, the cleanup below would otherwise
            // drop the first buffer a second time.
            buffer = nullptr;
            buffer = fz_new_buffer_from_copied_data(context_, reinterpret_cast<const unsigned char*>(after.data()),
                                                    after.size());
            pdf_array_push_drop(context_, contents, pdf_add_stream(context_, document_, buffer, nullptr, 0));
            // Set last, so a failure while building the streams leaves the page with its old
            // contents.
            pdf_dict_put(context_, page, PDF_NAME(Contents), contents);
        }
        fz_always(context_) {
            fz_drop_buffer(context_, buffer);
            pdf_drop_obj(context_, contents);
        }
        fz_catch(context_) {
            fz_rethrow(context_);
        }
    });
    // A second finish() then adds nothing twice. Drawing may go on with the fonts already
    // registered, but an opacity set earlier ended with the closed group.
    content_.clear();
}

}  // namespace ferolin
