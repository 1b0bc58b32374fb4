#include "ferolin/mupdf/mupdf_document.h"

#include <fcntl.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <qpdf/Buffer.hh>

#include "ferolin/base/failures.h"
#include "ferolin/base/capabilities.h"
#include "ferolin/base/numbers.h"
#include "ferolin/platform/files.h"
#include "ferolin/mupdf/mupdf_files.h"
#include "ferolin/mupdf/mupdf_page_tree.h"
#include "ferolin/platform/output_file.h"
#include "ferolin/qpdf/qpdf_input.h"

namespace ferolin {
namespace {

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

// The code points of UTF-8 text; a malformed sequence gives U+FFFD.
std::vector<char32_t> code_points(const std::string& utf8) {
    std::vector<char32_t> result;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        char32_t code = length == 1 ? lead : lead & (0x7f >> length);
        bool valid = length > 0 && i + length <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3f);
        }
        result.push_back(valid ? code : 0xfffd);
        i += valid ? length : 1;
    }
    return result;
}

// The letter's code in Windows-1252 (WinAnsi), or -1 when it has none.
int win_ansi_code(char32_t letter) {
    return letter == 0xfffd ? -1 : fz_windows_1252_from_unicode(static_cast<int>(letter));
}

// The text in Windows-1252 (WinAnsi), or nothing when a letter lies outside it.
std::optional<std::string> to_win_ansi(const std::vector<char32_t>& letters) {
    std::string result;
    for (char32_t letter : letters) {
        const int mapped = win_ansi_code(letter);
        if (mapped < 0) return std::nullopt;
        result += static_cast<char>(mapped);
    }
    return result;
}

// Glyph numbers of the letters in `font`, 0 where it has none.
std::vector<int> glyphs_of(fz_context* context, fz_font* font, const std::vector<char32_t>& letters) {
    std::vector<int> glyphs(letters.size(), 0);
    mu_call(context, [&] {
        for (std::size_t i = 0; i < letters.size(); ++i)
            glyphs[i] = letters[i] == 0xfffd ? 0 : fz_encode_character(context, font, static_cast<int>(letters[i]));
    });
    return glyphs;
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

fz_font* load_base14_font(fz_context* context, const char* base14_font) {
    fz_font* font = nullptr;
    mu_call(context, [&] { font = fz_new_base14_font(context, base14_font); });
    return font;
}

std::string matrix_operands(const fz_matrix& m) {
    return pdf_number(m.a) + " " + pdf_number(m.b) + " " + pdf_number(m.c) + " " + pdf_number(m.d) + " " +
           pdf_number(m.e) + " " + pdf_number(m.f);
}

}  // namespace

MuDocument::MuDocument(MuContext& context, const std::string& path) : context_(context.get()), path_(path) {
    require_regular_input(path);
    auto reference = open_unprotected_pdf(path);
    const int expected = static_cast<int>(pages_of(*reference, path).size());
    try {
        reading(path, [&] { open_file(); });
        if (recount_pages() == expected) return;
        reading(path, [&] { open_memory(pdf_in_memory(*reference)); });
        if (recount_pages() != expected) throw unclear_pages(path);
    } catch (...) {
        drop_page_map();
        pdf_drop_document(context_, document_);
        throw;
    }
}

void MuDocument::open_file() {
    fz_stream* file = open_buffered_file(context_, path_);
    if (!file) {
        mu_call(context_, [&] { document_ = pdf_open_document(context_, path_.c_str()); });
        return;
    }
    const MuOwned<fz_stream, fz_drop_stream> owned(file, {context_});
    mu_call(context_, [&] { document_ = pdf_open_document_with_stream(context_, file); });
}

void MuDocument::open_memory(std::shared_ptr<Buffer> data) {
    drop_page_map();
    pdf_drop_document(context_, std::exchange(document_, nullptr));
    pages_loaded_ = 0;
    memory_ = std::move(data);
    fz_stream* stream = nullptr;
    mu_call(context_, [&] { stream = fz_open_memory(context_, memory_->getBuffer(), memory_->getSize()); });
    const MuOwned<fz_stream, fz_drop_stream> owned(stream, {context_});
    mu_call(context_, [&] { document_ = pdf_open_document_with_stream(context_, stream); });
}

int MuDocument::recount_pages() {
    page_count_ = -1;
    try {
        return page_count();
    } catch (const MuPdfError&) {
        return -1;
    }
}

MuDocument::~MuDocument() {
    drop_page_map();
    pdf_drop_document(context_, document_);
}

bool MuDocument::is_encrypted() const {
    // "None" for a file without encryption, else the method ("Standard V5 R6 256-bit AES").
    char method[64] = {};
    mu_call(context_, [&] { fz_lookup_metadata(context_, &document_->super, FZ_META_ENCRYPTION, method, sizeof method); });
    return std::string(method) != "None";
}

void MuDocument::require_unprotected() const {
    // A file that opens without a password is worked on; saved, it keeps its protection.
    int needs_password = 0;
    mu_call(context_, [&] { needs_password = pdf_needs_password(context_, document_); });
    if (needs_password) throw ProtectedFileError(PROTECTED_MESSAGE);
}

int MuDocument::page_count() {
    if (page_count_ < 0) page_count_ = count_and_repair_page_tree(context_, document_);
    return page_count_;
}

MuPage MuDocument::load_page(int index) {
    if (index < 0 || index >= page_count())
        throw MuPdfError("Seite " + std::to_string(index + 1) + " gibt es in dieser Datei nicht.");
    if (++pages_loaded_ == 2) {
        mu_call(context_, [&] { pdf_load_page_tree(context_, document_); });
        page_map_ = true;
    }
    return MuPage(*this, index);
}

void MuDocument::drop_page_map() {
    if (std::exchange(page_map_, false)) pdf_drop_page_tree(context_, document_);
}

namespace {
constexpr int MAX_OBJECTS_TO_MERGE = 10'000;
}  // namespace

void MuDocument::save(const std::string& output_path, bool compact, const OutputCheck& check) {
    drop_page_map();
    pdf_write_options options = pdf_default_write_options;
    options.do_compress = 1;
    if (compact) {
        // Merging identical objects compares them pair by pair: for documents with very many
        // objects (a hostile chain of 20,000 forms took 20 s) unused objects are dropped and
        // the rest renumbered, without that search.
        int objects = 0;
        mu_call(context_, [&] { objects = pdf_xref_len(context_, document_); });
        options.do_garbage = objects <= MAX_OBJECTS_TO_MERGE ? 4 : 2;
        options.do_compress_images = 1;
        options.do_compress_fonts = 1;
    }
    const int pages = page_count();
    write_output_file(
        output_path,
        [&](const std::string& temporary_path) {
            try {
                write_document(context_, document_, temporary_path, options);
            } catch (const MuPdfError& error) {
                throw read_failure(path_, error);
            }
        },
        [&](const std::string& written) {
            require_written_pdf(written, output_path, pages);
            if (check) check(written);
        });
}

namespace {

// MuPDF 1.21, the release that Debian 12 ships, returns a page's object from its page map with
// one reference too many, which keeps the object, and all it points to, alive after the document
// is gone. This is the one place that reads MuPDF's internals for it, the page map and reference
// counts: a page loaded through the map gains the page's own reference and that surplus, which is
// given back. A release without the surplus gains only the page's, and nothing is given back.
pdf_page* load_page_without_surplus_reference(fz_context* context, pdf_document* document, int index) {
    pdf_obj* mapped = nullptr;
    fz_var(mapped);
    if (document->fwd_page_map && index >= 0 && index < document->map_page_count) {
        fz_try(context) {
            mapped = pdf_load_object(context, document, document->fwd_page_map[index]);
        }
        fz_catch(context) {
            mapped = nullptr;  // the page's own loading below reports what is wrong with it
        }
    }
    const int references_before = mapped ? pdf_obj_refs(context, mapped) : 0;
    pdf_page* page = nullptr;
    bool failed = false;
    fz_var(page);
    fz_var(failed);
    fz_try(context) {
        page = pdf_load_page(context, document, index);
    }
    fz_catch(context) {
        failed = true;
    }
    if (mapped) {
        const int held_by_page = page && page->obj == mapped ? 1 : 0;
        if (pdf_obj_refs(context, mapped) - references_before == held_by_page + 1) pdf_drop_obj(context, mapped);
        pdf_drop_obj(context, mapped);
    }
    if (failed) throw MuPdfError(fz_caught_message(context));
    return page;
}

}  // namespace

MuPage::MuPage(MuDocument& document, int index)
    : context_(document.context()),
      document_(document.get()),
      index_(index),
      page_(load_page_without_surplus_reference(context_, document_, index)) {}

MuPage::MuPage(MuPage&& other) noexcept
    : context_(other.context_),
      document_(other.document_),
      index_(other.index_),
      page_(std::exchange(other.page_, nullptr)) {}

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
    options.flags = FZ_STEXT_PRESERVE_IMAGES;
    mu_call(context_, [&] { text = fz_new_stext_page_from_page(context_, &page_->super, &options); });
    const MuOwned<fz_stext_page, fz_drop_stext_page> owned(text, {context_});
    std::vector<PageRect> texts, images;
    for (fz_stext_block* block = text->first_block; block; block = block->next) {
        if (block->type == FZ_STEXT_BLOCK_TEXT) texts.push_back(to_page_rect(block->bbox));
        if (block->type == FZ_STEXT_BLOCK_IMAGE) images.push_back(to_page_rect(block->bbox));
    }
    texts.insert(texts.end(), images.begin(), images.end());
    return texts;
}

std::vector<PageRect> MuPage::text_lines() const {
    fz_stext_page* text = nullptr;
    fz_stext_options options = {};
    mu_call(context_, [&] { text = fz_new_stext_page_from_page(context_, &page_->super, &options); });
    const MuOwned<fz_stext_page, fz_drop_stext_page> owned(text, {context_});
    std::vector<PageRect> lines;
    for (fz_stext_block* block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) lines.push_back(to_page_rect(line->bbox));
    }
    return lines;
}

fz_matrix MuPage::page_to_user() const {
    return fz_invert_matrix(user_to_page(context_, page_));
}

PageRect MuPage::extend_bottom(double height) {
    const PageRect visible = visible_rect();
    const fz_matrix to_user = page_to_user();
    const fz_rect former = fz_transform_rect(fz_make_rect(visible.x0, visible.y0, visible.x1, visible.y1), to_user);
    const fz_rect extended =
        fz_transform_rect(fz_make_rect(visible.x0, visible.y0, visible.x1, visible.y1 + height), to_user);
    mu_call(context_, [&] {
        pdf_obj* page = page_->obj;
        fz_rect media = pdf_to_rect(context_, pdf_dict_get_inheritable(context_, page, PDF_NAME(MediaBox)));
        pdf_dict_put_rect(context_, page, PDF_NAME(MediaBox), fz_union_rect(media, extended));
        pdf_obj* crop_box = pdf_dict_get_inheritable(context_, page, PDF_NAME(CropBox));
        if (pdf_is_array(context_, crop_box)) {
            fz_rect crop = pdf_to_rect(context_, crop_box);
            pdf_dict_put_rect(context_, page, PDF_NAME(CropBox), fz_union_rect(crop, extended));
        }
    });
    return to_page_rect(former);
}

void MuPage::show_only(const PageRect& area) {
    const fz_rect user = fz_transform_rect(fz_make_rect(area.x0, area.y0, area.x1, area.y1), page_to_user());
    mu_call(context_, [&] { pdf_dict_put_rect(context_, page_->obj, PDF_NAME(CropBox), user); });
}

void MuPage::require_renderable(const PageRect& area, double scale) const {
    const double pixels = area.width() * scale * area.height() * scale;
    if (std::isfinite(pixels) && pixels <= static_cast<double>(MAX_IMAGE_PIXELS)) return;
    throw InvalidInputError("Seite " + std::to_string(index_ + 1) +
                            " ist zu groß, um sie als Bild zu berechnen (höchstens " +
                            std::to_string(MAX_IMAGE_PIXELS / 1'000'000) + " Megapixel).");
}

MuOwned<fz_pixmap, fz_drop_pixmap> MuPage::render(double scale) const {
    require_renderable(visible_rect(), scale);
    fz_pixmap* pixmap = nullptr;
    mu_call(context_, [&] {
        pixmap = fz_new_pixmap_from_page(context_, &page_->super, fz_scale(scale, scale), fz_device_rgb(context_), 0);
    });
    return MuOwned<fz_pixmap, fz_drop_pixmap>(pixmap, {context_});
}

std::vector<unsigned char> jpeg_of(fz_context* context, fz_pixmap* pixmap, int quality, bool accurate) {
    const int n = fz_pixmap_components(context, pixmap);
    const int format = n == 1 ? TJPF_GRAY : n == 3 ? TJPF_RGB : TJPF_CMYK;
    const int subsampling = n == 1 ? TJSAMP_GRAY : n == 3 ? TJSAMP_420 : TJSAMP_444;
    using Compressor = std::unique_ptr<void, int (*)(tjhandle)>;
    const Compressor compressor(tjInitCompress(), tjDestroy);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int failed =
        tjCompress2(compressor.get(), fz_pixmap_samples(context, pixmap), fz_pixmap_width(context, pixmap),
                    fz_pixmap_stride(context, pixmap), fz_pixmap_height(context, pixmap), format, &jpeg, &size,
                    subsampling, quality, accurate ? TJFLAG_ACCURATEDCT : 0);
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(jpeg, tjFree);
    if (failed) return {};
    return {jpeg, jpeg + size};
}

MuImage::MuImage(MuContext& context, const std::string& path) : context_(context) {
    context_.clear_warnings();
    fz_context* ctx = context_.get();
    mu_call(ctx, [&] { image_ = fz_new_image_from_file(ctx, path.c_str()); });
}

MuImage::~MuImage() {
    fz_drop_image(context_.get(), image_);
}

// What the JPEG decoder says of every pixel of `data`, or "" when it had nothing to say. Decoded
// here at an eighth of its size: MuPDF's JPEG decoder prints its complaints on standard error.
std::string jpeg_damage(const unsigned char* data, std::size_t size) {
    using Decompressor = std::unique_ptr<void, int (*)(tjhandle)>;
    const Decompressor decompressor(tjInitDecompress(), tjDestroy);
    if (!decompressor) return "";
    int width = 0, height = 0, subsampling = 0, colours = 0;
    auto* bytes = const_cast<unsigned char*>(data);
    const auto length = static_cast<unsigned long>(size);
    if (tjDecompressHeader3(decompressor.get(), bytes, length, &width, &height, &subsampling, &colours) != 0)
        return tjGetErrorStr2(decompressor.get());
    const tjscalingfactor eighth{1, 8};
    const int scaled_width = TJSCALED(width, eighth), scaled_height = TJSCALED(height, eighth);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(scaled_width) * scaled_height);
    if (tjDecompress2(decompressor.get(), bytes, length, pixels.data(), scaled_width, 0, scaled_height, TJPF_GRAY,
                      TJFLAG_STOPONWARNING) != 0)
        return tjGetErrorStr2(decompressor.get());
    return "";
}

MuImage::Decoded MuImage::decode() {
    fz_context* ctx = context_.get();
    if (fz_compressed_buffer* stored = fz_compressed_image_buffer(ctx, image_);
        stored && stored->params.type == FZ_IMAGE_JPEG && stored->buffer) {
        if (std::string damage = jpeg_damage(stored->buffer->data, stored->buffer->len); !damage.empty())
            return {damage, false};
    }
    fz_pixmap* decoded = nullptr;
    fz_pixmap* rgb = nullptr;
    mu_call(ctx, [&] {
        decoded = fz_get_pixmap_from_image(ctx, image_, nullptr, nullptr, nullptr, nullptr);
        fz_try(ctx) {
            rgb = fz_convert_pixmap(ctx, decoded, fz_device_rgb(ctx), nullptr, nullptr, fz_default_color_params, 1);
        }
        fz_always(ctx) {
            fz_drop_pixmap(ctx, decoded);
        }
        fz_catch(ctx) {
            fz_rethrow(ctx);
        }
        fz_flush_warnings(ctx);
    });
    const MuOwned<fz_pixmap, fz_drop_pixmap> owned(rgb, {ctx});

    // Each pixel laid on white paper; the image shows something when some colour value differs
    // clearly from the others.
    constexpr int VISIBLE_DIFFERENCE = 48;
    const int n = rgb->n, colours = n - rgb->alpha;
    int lowest[3] = {255, 255, 255}, highest[3] = {0, 0, 0};
    for (int y = 0; y < rgb->h; ++y) {
        const unsigned char* pixel = rgb->samples + static_cast<std::ptrdiff_t>(y) * rgb->stride;
        for (int x = 0; x < rgb->w; ++x, pixel += n) {
            const int alpha = rgb->alpha ? pixel[n - 1] : 255;
            for (int c = 0; c < colours && c < 3; ++c) {
                // Colours are premultiplied by alpha in MuPDF's pixmaps.
                const int on_white = pixel[c] + (255 - alpha);
                lowest[c] = std::min(lowest[c], on_white);
                highest[c] = std::max(highest[c], on_white);
            }
        }
    }
    bool shows_ink = false;
    for (int c = 0; c < 3; ++c) shows_ink = shows_ink || highest[c] - lowest[c] >= VISIBLE_DIFFERENCE;
    return {context_.warnings().empty() ? std::string() : context_.warnings().front(), shows_ink};
}

namespace {

std::string utf8_of(char32_t letter) {
    std::string bytes;
    if (letter < 0x80) {
        bytes += static_cast<char>(letter);
    } else if (letter < 0x800) {
        bytes += static_cast<char>(0xc0 | (letter >> 6));
        bytes += static_cast<char>(0x80 | (letter & 0x3f));
    } else if (letter < 0x10000) {
        bytes += static_cast<char>(0xe0 | (letter >> 12));
        bytes += static_cast<char>(0x80 | ((letter >> 6) & 0x3f));
        bytes += static_cast<char>(0x80 | (letter & 0x3f));
    } else {
        bytes += static_cast<char>(0xf0 | (letter >> 18));
        bytes += static_cast<char>(0x80 | ((letter >> 12) & 0x3f));
        bytes += static_cast<char>(0x80 | ((letter >> 6) & 0x3f));
        bytes += static_cast<char>(0x80 | (letter & 0x3f));
    }
    return bytes;
}

// "王 (U+738B), ☺ (U+263A)": the letter and its code, which a screen reader can always say.
std::string name_letters(const std::vector<char32_t>& letters) {
    std::string text;
    for (char32_t letter : letters) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(letter));
        text += (text.empty() ? "" : ", ") + (letter == 0xfffd ? std::string() : utf8_of(letter) + " ") + "(" + code +
                ")";
    }
    return text;
}

}  // namespace

void require_drawable_letters(MuContext& context, const std::string& text, const char* base14_font,
                              const char* what) {
    const auto missing = undrawable_letters(context, text, base14_font);
    if (missing.empty()) return;
    throw InvalidInputError(std::string(what) + " enthält Zeichen, die nicht dargestellt werden können: " +
                            name_letters(missing) + ". Bitte geben Sie den Text ohne diese Zeichen ein.");
}

std::vector<char32_t> undrawable_letters(MuContext& context, const std::string& utf8, const char* base14_font) {
    const std::vector<char32_t> letters = code_points(utf8);
    if (to_win_ansi(letters)) return {};
    const MuOwned<fz_font, fz_drop_font> font(load_base14_font(context.get(), base14_font), {context.get()});
    const std::vector<int> glyphs = glyphs_of(context.get(), font.get(), letters);
    std::vector<char32_t> missing;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (win_ansi_code(letters[i]) < 0 && glyphs[i] == 0 && std::find(missing.begin(), missing.end(), letters[i]) == missing.end())
            missing.push_back(letters[i]);
    }
    return missing;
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
    mu_call(context_, [&] { added = pdf_add_image(context_, document_, image.get()); });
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

void PageCanvas::draw_text(const std::string& utf8, const char* base14_font, double size, double x, double y,
                           double red, double green, double blue) {
    const std::vector<char32_t> letters = code_points(utf8);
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
    // Page space runs downward, so the text matrix flips y to keep the glyphs upright.
    content_ += "BT /" + font + " " + pdf_number(size) + " Tf " + pdf_number(red) + " " + pdf_number(green) + " " +
                pdf_number(blue) + " rg 1 0 0 -1 " + pdf_number(x) + " " + pdf_number(y) + " Tm " + text + " Tj ET\n";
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

void PageCanvas::turn_about(double degrees, double x, double y) {
    // Page space runs downward, so a turn that looks counter-clockwise has the sine's signs swapped.
    const double angle = degrees * M_PI / 180, c = std::cos(angle), s = std::sin(angle);
    content_ += "q " + pdf_number(c) + " " + pdf_number(-s) + " " + pdf_number(s) + " " + pdf_number(c) + " " +
                pdf_number(x - x * c - y * s) + " " + pdf_number(y + x * s - y * c) + " cm\n";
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

std::vector<unsigned char> MuPage::render_area(const PageRect& area, double scale, bool contents_only) const {
    require_renderable(area, scale);
    const fz_matrix zoom = fz_scale(scale, scale);
    const fz_irect box = fz_round_rect(fz_transform_rect(fz_make_rect(area.x0, area.y0, area.x1, area.y1), zoom));
    const int width = std::max(0, box.x1 - box.x0), height = std::max(0, box.y1 - box.y0);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    if (rgb.empty()) return rgb;
    mu_call(context_, [&] {
        fz_pixmap* pixmap = fz_new_pixmap_with_bbox(context_, fz_device_rgb(context_), box, nullptr, 0);
        fz_device* device = nullptr;
        fz_var(device);
        fz_try(context_) {
            fz_clear_pixmap_with_value(context_, pixmap, 255);
            device = fz_new_draw_device(context_, fz_identity, pixmap);
            if (contents_only)
                fz_run_page_contents(context_, &page_->super, device, zoom, nullptr);
            else
                fz_run_page(context_, &page_->super, device, zoom, nullptr);
            fz_close_device(context_, device);
            const unsigned char* samples = fz_pixmap_samples(context_, pixmap);
            const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width) * 3;
            for (int y = 0; y < height; ++y)
                std::copy_n(samples + static_cast<std::ptrdiff_t>(y) * fz_pixmap_stride(context_, pixmap), row,
                            rgb.data() + y * row);
        }
        fz_always(context_) {
            fz_drop_device(context_, device);
            fz_drop_pixmap(context_, pixmap);
        }
        fz_catch(context_) {
            fz_rethrow(context_);
        }
    });
    return rgb;
}

PageRect MuPage::content_bounds() const {
    fz_rect bounds = fz_empty_rect;
    mu_call(context_, [&] {
        fz_device* device = fz_new_bbox_device(context_, &bounds);
        fz_try(context_) {
            fz_run_page_contents(context_, &page_->super, device, fz_identity, nullptr);
            fz_close_device(context_, device);
        }
        fz_always(context_) {
            fz_drop_device(context_, device);
        }
        fz_catch(context_) {
            fz_rethrow(context_);
        }
    });
    return to_page_rect(bounds);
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
    if (content_.empty()) return 1;
    pdf_obj* page = page_.get()->obj;

    // The page's own streams between a "q" and our block's leading "Q", each a stream of its
    // own, so that the state they leave behind does not reach the block.
    pdf_obj* opening = resources_.content_stream("q\n" + clip_);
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

double PageCanvas::shown_share(pdf_obj* block, pdf_obj* contents, const PageRect& seen_in) {
    constexpr double SCALE = 1;
    pdf_obj* page = page_.get()->obj;
    // The block alone, which interprets only our own few operators, shows where it draws and
    // how dark it makes paper there.
    mu_call(context_, [&] { pdf_dict_put(context_, page, PDF_NAME(Contents), block); });
    const PageRect drawn = page_.content_bounds();
    const PageRect area{std::max(drawn.x0, seen_in.x0) - 1, std::max(drawn.y0, seen_in.y0) - 1,
                        std::min(drawn.x1, seen_in.x1) + 1, std::min(drawn.y1, seen_in.y1) + 1};
    std::vector<unsigned char> alone;
    if (area.x1 > area.x0 + 2 && area.y1 > area.y0 + 2) alone = page_.render_area(area, SCALE, true);
    mu_call(context_, [&] { pdf_dict_put(context_, page, PDF_NAME(Contents), contents); });
    if (alone.empty()) return 0;
    // Drawn last, the block leaves each of its pixels at least as dark as on empty paper,
    // whatever lies beneath; a pixel left lighter shows that the block was not drawn as written.
    const std::vector<unsigned char> after = page_.render_area(area, SCALE);
    constexpr int INK = 8, ROUNDING = 6;
    std::size_t inked = 0, shown = 0;
    for (std::size_t i = 0; i + 2 < alone.size() && i + 2 < after.size(); i += 3) {
        bool ink = false, covered = true;
        for (std::size_t c = 0; c < 3; ++c) {
            ink = ink || alone[i + c] < 255 - INK;
            covered = covered && after[i + c] <= alone[i + c] + ROUNDING;
        }
        inked += ink;
        shown += ink && covered;
    }
    // A drawing that darkens nothing (a name of blanks) shows nothing either.
    return inked == 0 ? 0 : static_cast<double>(shown) / inked;
}

}  // namespace ferolin
