/*
 * Reads PDFs back through MuPDF for checks and writes small PNG and JPEG images as input. Each
 * reading function opens the file anew with its own context and returns plain values, so no MuPDF
 * object outlives the call. The context is declared first, then document, page and text or pixmap,
 * so they are released in reverse order while the context still exists. MuPDF work goes through
 * mu_call, which fills a variable declared outside the lambda. PNGs are saved by MuPDF from RGBA
 * pixels, JPEGs by TurboJPEG or, where the colour space and marker matter, by libjpeg itself.
 */
#include "support/mupdf_probe.h"

#include "ferolin/mupdf/mupdf_context.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <turbojpeg.h>
// After <cstdio>, which libjpeg needs first.
#include <jpeglib.h>

namespace ferolin::test_support {

namespace {

using OwnedDocument = MuOwned<fz_document, fz_drop_document>;
using OwnedPage = MuOwned<fz_page, fz_drop_page>;

// The returned owner keeps `ctx` for its deleter, so the caller's MuContext has to outlive the
// document.
OwnedDocument open_document(fz_context* ctx, const std::filesystem::path& pdf) {
    fz_document* doc = nullptr;
    mu_call(ctx, [&] { doc = fz_open_document(ctx, pdf.c_str()); });
    return OwnedDocument(doc, {ctx});
}

// `page_index` counts from 0. As with the document, the context must outlive the result.
OwnedPage load_page(fz_context* ctx, fz_document* doc, int page_index) {
    fz_page* page = nullptr;
    mu_call(ctx, [&] { page = fz_load_page(ctx, doc, page_index); });
    return OwnedPage(page, {ctx});
}

}  // namespace

// Walks MuPDF's linked lists from block to line to character, giving one TextLine per line in the
// order MuPDF found them, which need not be the order from top to bottom.
std::vector<TextLine> text_lines(const std::filesystem::path& pdf, int page_index) {
    MuContext context;
    fz_context* ctx = context.get();
    const auto doc = open_document(ctx, pdf);
    const auto page = load_page(ctx, doc.get(), page_index);
    fz_stext_page* raw_text = nullptr;
    mu_call(ctx, [&] { raw_text = fz_new_stext_page_from_page(ctx, page.get(), nullptr); });
    const MuOwned<fz_stext_page, fz_drop_stext_page> text(raw_text, {ctx});
    std::vector<TextLine> lines;
    for (auto* block = text->first_block; block; block = block->next) {
        // `u` is a union whose `t` member is valid only for text blocks; image blocks have to be
        // skipped before it is read.
        if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (auto* line = block->u.t.first_line; line; line = line->next) {
            TextLine result{};
            for (auto* ch = line->first_char; ch; ch = ch->next) {
                char utf8[8];
                // fz_runetochar writes no terminating zero but returns the byte count, so the
                // count is passed to append. "ü" adds two bytes, "€" three.
                result.text.append(utf8, fz_runetochar(utf8, ch->c));
            }
            // A line without characters keeps x and baseline at 0, as set by the empty
            // initialiser.
            if (line->first_char) {
                result.x = line->first_char->origin.x;
                result.baseline = line->first_char->origin.y;
            }
            result.x0 = line->bbox.x0, result.y0 = line->bbox.y0, result.x1 = line->bbox.x1, result.y1 = line->bbox.y1;
            lines.push_back(result);
        }
    }
    return lines;
}

std::array<double, 2> page_size(const std::filesystem::path& pdf, int page_index) {
    MuContext context;
    fz_context* ctx = context.get();
    const auto doc = open_document(ctx, pdf);
    const auto page = load_page(ctx, doc.get(), page_index);
    fz_rect bounds{};
    // The bounds are in points and already take the page's rotation into account, so a 595 by 842
    // page rotated by 90 degrees gives 842 by 595.
    mu_call(ctx, [&] { bounds = fz_bound_page(ctx, page.get()); });
    return {bounds.x1 - bounds.x0, bounds.y1 - bounds.y0};
}

DocumentSeen seen_by_mupdf(const std::filesystem::path& pdf, const std::string& password) {
    MuContext context;
    fz_context* ctx = context.get();
    const auto doc = open_document(ctx, pdf);
    DocumentSeen seen;
    int opened = 0;
    mu_call(ctx, [&] {
        // The password is tried only if the document asks for one, so a document that needs none
        // opens with whatever is passed. Authentication returns a non-zero value on success, not
        // necessarily 1.
        opened = !fz_needs_password(ctx, doc.get()) || fz_authenticate_password(ctx, doc.get(), password.c_str());
    });
    // A rejected password yields the default result: opens false, no pages, empty title and
    // author. Metadata and page count are read only past this point.
    if (!opened) return seen;
    seen.opens = true;
    const auto lookup = [&](const char* key) {
        // The zeroed buffer makes an absent entry come out as an empty string. Values are cut to
        // the 511 bytes that fit before the terminator.
        char value[512] = {};
        mu_call(ctx, [&] { fz_lookup_metadata(ctx, doc.get(), key, value, sizeof value); });
        return std::string(value);
    };
    seen.title = lookup(FZ_META_INFO_TITLE);
    seen.author = lookup(FZ_META_INFO_AUTHOR);
    int pages = 0;
    mu_call(ctx, [&] { pages = fz_count_pages(ctx, doc.get()); });
    seen.pages = pages;
    return seen;
}

// Renders once and keeps its own packed copy of the pixels, so pixel() and has_ink() work without
// MuPDF or the file.
RenderedPage::RenderedPage(const std::filesystem::path& pdf, int page_index) {
    MuContext context;
    fz_context* ctx = context.get();
    const auto doc = open_document(ctx, pdf);
    fz_pixmap* raw_pixmap = nullptr;
    mu_call(ctx, [&] {
        // The identity matrix maps one point to one pixel, which is what lets pixel() take page
        // coordinates directly. The last argument turns alpha off, leaving three bytes per pixel
        // on a white ground.
        raw_pixmap = fz_new_pixmap_from_page_number(ctx, doc.get(), page_index, fz_identity, fz_device_rgb(ctx), 0);
    });
    const MuOwned<fz_pixmap, fz_drop_pixmap> pixmap(raw_pixmap, {ctx});
    width_ = fz_pixmap_width(ctx, pixmap.get());
    height_ = fz_pixmap_height(ctx, pixmap.get());
    const unsigned char* samples = fz_pixmap_samples(ctx, pixmap.get());
    const int stride = fz_pixmap_stride(ctx, pixmap.get());
    rgb_.resize(static_cast<std::size_t>(width_) * height_ * 3);
    // Source rows are `stride` bytes apart, which may exceed width * 3; the copy drops such
    // padding so that pixel() can compute its index from the width alone.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_ * 3; ++x)
            rgb_[(static_cast<std::size_t>(y) * width_ * 3) + x] = samples[y * stride + x];
}

std::array<int, 3> RenderedPage::pixel(double x, double y) const {
    const int px = static_cast<int>(x), py = static_cast<int>(y);
    // Points off the page count as white, so has_ink() may be given a rectangle that reaches over
    // the edge.
    if (px < 0 || py < 0 || px >= width_ || py >= height_) return {255, 255, 255};
    // On a page 595 pixels wide, the point (10.9, 20.2) falls in column 10 of row 20, so i = (20 *
    // 595 + 10) * 3 = 35730.
    const std::size_t i = (static_cast<std::size_t>(py) * width_ + px) * 3;
    return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
}

// Samples one point per unit from x0 and y0 on, excluding x1 and y1: from 10 to 12 it reads
// columns 10 and 11. An empty or reversed rectangle has no ink. All three channels must be below
// the threshold, so pure red (255, 0, 0) does not count.
bool RenderedPage::has_ink(double x0, double y0, double x1, double y1, int threshold) const {
    for (double y = y0; y < y1; ++y)
        for (double x = x0; x < x1; ++x) {
            const auto p = pixel(x, y);
            if (p[0] < threshold && p[1] < threshold && p[2] < threshold) return true;
        }
    return false;
}

namespace {

// RGBA pixels, not premultiplied: for "ink" a dark bar across the middle and diagonal strokes
// on white, dark enough to show at any scale.
std::vector<unsigned char> test_pixels(int width, int height, ImageLook look) {
    // Filling with 255 gives opaque white, which already is the "blank" look.
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // At 1200 by 300 the bar covers rows 101 to 199 and columns 121 to 1079.
            const bool bar = y > height / 3 && y < 2 * height / 3 && x > width / 10 && x < 9 * width / 10;
            // The strokes are 4 pixels wide, repeat every 23 columns and move 2 columns to the
            // left with each row down. The colour (20, 20, 90) stays below has_ink()'s default
            // threshold of 128 in every channel.
            if (look == ImageLook::ink && (bar || (x + 2 * y) % 23 < 4)) p[0] = p[1] = 20, p[2] = 90;
            if (look == ImageLook::clear) p[3] = 0;
        }
    return rgba;
}

// Writes RGBA pixels (not premultiplied) as a PNG with MuPDF.
void save_rgba_png(const std::filesystem::path& path, int width, int height, const std::vector<unsigned char>& rgba) {
    MuContext context;
    fz_context* ctx = context.get();
    mu_call(ctx, [&] {
        fz_pixmap* pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), width, height, nullptr, 1);
        unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
        const int stride = fz_pixmap_stride(ctx, pixmap);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* in = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
                unsigned char* out = samples + y * stride + x * 4;
                // MuPDF keeps pixmaps with alpha premultiplied. A blue of 100 stays 100 at alpha
                // 255 and becomes 0 at alpha 0.
                for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>(in[c] * in[3] / 255);  // premultiplied
                out[3] = in[3];
            }
        fz_save_pixmap_as_png(ctx, pixmap, path.c_str());
        fz_drop_pixmap(ctx, pixmap);
    });
}

}  // namespace

void write_half_transparent_png(const std::filesystem::path& path, int width, int height) {
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x) {
            unsigned char* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[2] = 100, p[3] = 255;  // opaque dark blue
        }
    save_rgba_png(path, width, height, rgba);
}

void write_test_image(const std::filesystem::path& path, int width, int height, ImageLook look) {
    const auto rgba = test_pixels(width, height, look);
    // The comparison is exact: anything but ".jpg", including ".jpeg" or ".JPG", is written as
    // PNG.
    if (path.extension() == ".jpg") {
        tjhandle encoder = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        // A pitch of 0 means rows follow each other without padding. As `jpeg` is null, TurboJPEG
        // allocates the output itself, which is why tjFree releases it. The alpha byte is ignored.
        const int failed = tjCompress2(encoder, rgba.data(), width, 0, height, TJPF_RGBA, &jpeg, &size, TJSAMP_420,
                                       90, 0);
        if (!failed) std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(jpeg), size);
        tjFree(jpeg);
        tjDestroy(encoder);
        // Thrown only after the buffer and the encoder have been released.
        if (failed) throw std::runtime_error("JPEG encoding failed");
        return;
    }
    save_rgba_png(path, width, height, rgba);
}

void write_half_coloured_jpeg(const std::filesystem::path& path, int width, int height, JpegSpace space,
                      const std::vector<int>& ink) {
    const bool four = space == JpegSpace::cmyk_adobe || space == JpegSpace::ycck_adobe || space == JpegSpace::cmyk_plain;
    const bool inverted = space == JpegSpace::cmyk_adobe || space == JpegSpace::ycck_adobe;
    // All rows are alike, so one is built and written `height` times.
    std::vector<unsigned char> row;
    // White is no ink in CMYK, full light in grey and RGB.
    const int paper = four ? 0 : 255;
    for (int x = 0; x < width; ++x)
        for (int value : ink) {
            const int here = x < width / 2 ? value : paper;
            // For cmyk_adobe with ink {255, 0, 0, 0}, the left half is stored as 0, 255, 255, 255
            // and the paper as four times 255. For cmyk_plain the same ink is stored unchanged and
            // the paper as zeros.
            row.push_back(static_cast<unsigned char>(inverted ? 255 - here : here));
        }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // errors. The standard handler ends the process on a fatal error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    // The number of ink values sets the samples per pixel and must fit the space: four for the
    // CMYK kinds, one for grey, three for RGB.
    info.input_components = static_cast<int>(ink.size());
    info.in_color_space = four ? JCS_CMYK : ink.size() == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Derives the file's colour space from in_color_space, so that has to be set first.
    jpeg_set_defaults(&info);
    if (space == JpegSpace::ycck_adobe) jpeg_set_colorspace(&info, JCS_YCCK);
    // Has to follow the two calls above, since choosing a CMYK or YCCK file space switches the
    // marker on; for cmyk_plain it is switched off again here.
    info.write_Adobe_marker = inverted ? TRUE : FALSE;
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    // Only finishing flushes the last bytes and sets `data` and `size` to their final values. The
    // buffer came from malloc in jpeg_mem_dest and is not released by jpeg_destroy_compress, hence
    // the free below.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(data), static_cast<std::streamsize>(size));
    std::free(data);
}

}  // namespace ferolin::test_support
