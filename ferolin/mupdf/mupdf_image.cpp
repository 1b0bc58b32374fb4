/*
 * Decodes image files through MuPDF and turns pixels into JPEG data through libjpeg-turbo. Both
 * public encoders end in compressed_jpeg: jpeg_of hands it the samples of a pixmap, jpeg_again the
 * pixels it has just decoded itself. MuImage holds one image for its lifetime; its decode() first
 * lets jpeg_damage examine stored JPEG data, then has MuPDF decode the image and measures how far
 * the colours spread. A JPEG that cannot be encoded comes back as an empty vector, while MuPDF's
 * failures leave through mu_call.
 */
#include "ferolin/mupdf/mupdf_image.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ferolin {
namespace {

using TurboHandle = std::unique_ptr<void, int (*)(tjhandle)>;

// `pixels` in `format` (TJPF_GRAY, TJPF_RGB, TJPF_CMYK) as JPEG; empty when that fails.
std::vector<unsigned char> compressed_jpeg(const unsigned char* pixels, int width, int stride, int height, int format,
                                           int subsampling, int quality, int flags) {
    const TurboHandle compressor(tjInitCompress(), tjDestroy);
    if (!compressor) return {};
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(compressor.get(), pixels, width, stride, height, format, &jpeg, &size, subsampling,
                                   quality, flags);
    // The library allocates the buffer, so it is owned before the result is examined: a call that
    // failed may have allocated one too.
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(jpeg, tjFree);
    if (failed) return {};
    return {jpeg, jpeg + size};
}

// What the JPEG decoder says of every pixel of `data`, or "" when it had nothing to say. Decoded
// here at an eighth of its size: MuPDF's JPEG decoder prints its complaints on standard error.
std::string jpeg_damage(const unsigned char* data, std::size_t size) {
    const TurboHandle decompressor(tjInitDecompress(), tjDestroy);
    if (!decompressor) return "";
    int width = 0, height = 0, subsampling = 0, colours = 0;
    auto* bytes = const_cast<unsigned char*>(data);
    const auto length = static_cast<unsigned long>(size);
    if (tjDecompressHeader3(decompressor.get(), bytes, length, &width, &height, &subsampling, &colours) != 0)
        return tjGetErrorStr2(decompressor.get());
    const tjscalingfactor eighth{1, 8};
    // TJSCALED rounds up: a width of 100 becomes 13, and a side of one pixel still keeps one, so
    // the buffer below is not empty for a tiny image.
    const int scaled_width = TJSCALED(width, eighth), scaled_height = TJSCALED(height, eighth);
    // Each in its own colour space: the decoder converts no four-colour data to grey.
    const bool four_colours = colours == TJCS_CMYK || colours == TJCS_YCCK;
    const int format = four_colours ? TJPF_CMYK : TJPF_GRAY;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(scaled_width) * scaled_height * tjPixelSize[format]);
    // A pitch of 0 means packed rows, as the vector was sized. TJFLAG_STOPONWARNING makes faults
    // the decoder could get past, such as data that ends early, fail the call as well.
    if (tjDecompress2(decompressor.get(), bytes, length, pixels.data(), scaled_width, 0, scaled_height, format,
                      TJFLAG_STOPONWARNING) != 0)
        return tjGetErrorStr2(decompressor.get());
    return "";
}

}  // namespace

std::vector<unsigned char> jpeg_of(fz_context* context, fz_pixmap* pixmap, int quality, bool accurate) {
    const int n = fz_pixmap_components(context, pixmap);
    // The component count includes alpha, which is why the pixmap must come without it: whatever
    // is neither 1 nor 3 is encoded as CMYK.
    const int format = n == 1 ? TJPF_GRAY : n == 3 ? TJPF_RGB : TJPF_CMYK;
    const int subsampling = n == 1 ? TJSAMP_GRAY : n == 3 ? TJSAMP_420 : TJSAMP_444;
    return compressed_jpeg(fz_pixmap_samples(context, pixmap), fz_pixmap_width(context, pixmap),
                           fz_pixmap_stride(context, pixmap), fz_pixmap_height(context, pixmap), format, subsampling,
                           quality, accurate ? TJFLAG_ACCURATEDCT : 0);
}

std::vector<unsigned char> jpeg_again(const unsigned char* data, std::size_t size, int width, int height,
                                      int components, int quality) {
    const TurboHandle decompressor(tjInitDecompress(), tjDestroy);
    if (!decompressor || (components != 1 && components != 3)) return {};
    auto* bytes = const_cast<unsigned char*>(data);
    const auto length = static_cast<unsigned long>(size);
    int found_width = 0, found_height = 0, subsampling = 0, colours = 0;
    // The pixel buffer below is sized from the caller's width and height, so the header has to
    // agree with them before anything is decoded into it.
    if (tjDecompressHeader3(decompressor.get(), bytes, length, &found_width, &found_height, &subsampling, &colours) != 0 ||
        found_width != width || found_height != height)
        return {};
    const bool grey = colours == TJCS_GRAY;
    // One component goes with grey data and three with YCbCr or RGB; a grey JPEG announced with
    // three components is turned away, as are CMYK and YCCK.
    if ((components == 1) != grey || (!grey && colours != TJCS_YCbCr && colours != TJCS_RGB)) return {};
    // Left unset: the decoder fills every byte.
    const auto pixels = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(width) * height * components);
    const int format = grey ? TJPF_GRAY : TJPF_RGB;
    if (tjDecompress2(decompressor.get(), bytes, length, pixels.get(), width, 0, height, format, TJFLAG_STOPONWARNING) != 0)
        return {};
    return compressed_jpeg(pixels.get(), width, 0, height, format, grey ? TJSAMP_GRAY : TJSAMP_420, quality, 0);
}

MuImage::MuImage(MuContext& context, const std::string& path) : context_(context) {
    // Warnings gather in the context, not in the image. They are cleared before opening, so that
    // decode() can also report what was said while the file was opened.
    context_.clear_warnings();
    fz_context* ctx = context_.get();
    mu_call(ctx, [&] { image_ = fz_new_image_from_file(ctx, path.c_str()); });
}

// The context is held by reference and needed here, so it must outlive the image.
MuImage::~MuImage() {
    fz_drop_image(context_.get(), image_);
}

MuImage::Decoded MuImage::decode() {
    fz_context* ctx = context_.get();
    if (fz_compressed_buffer* stored = fz_compressed_image_buffer(ctx, image_);
        stored && stored->params.type == FZ_IMAGE_JPEG && stored->buffer) {
        // Damage found here ends the work before any pixel is compared. The false for shows_ink
        // then says nothing about the image, so damage has to be looked at first.
        if (std::string damage = jpeg_damage(stored->buffer->data, stored->buffer->len); !damage.empty())
            return {damage, false};
    }
    fz_pixmap* decoded = nullptr;
    fz_pixmap* rgb = nullptr;
    mu_call(ctx, [&] {
        decoded = fz_get_pixmap_from_image(ctx, image_, nullptr, nullptr, nullptr, nullptr);
        // The first pixmap is dropped whether or not the conversion succeeds; the rethrow then
        // passes a failure on to the surrounding mu_call.
        fz_try(ctx) {
            rgb = fz_convert_pixmap(ctx, decoded, fz_device_rgb(ctx), nullptr, nullptr, fz_default_color_params, 1);
        }
        fz_always(ctx) {
            fz_drop_pixmap(ctx, decoded);
        }
        fz_catch(ctx) {
            fz_rethrow(ctx);
        }
        // MuPDF folds identical warnings in a row into one. Flushing makes it forget the last
        // message, so the same complaint about the next image is delivered again.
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
                // Half-transparent black (colour 0, alpha 128) counts as 0 + 127 = 127, and a
                // fully transparent pixel as 255, just like white paper.
                lowest[c] = std::min(lowest[c], on_white);
                highest[c] = std::max(highest[c], on_white);
            }
        }
    }
    bool shows_ink = false;
    // One channel is enough: yellow beside white differs only in blue, by 255. Grey 220 on white
    // differs by 35 and does not count. Without any pixels the difference stays at 0 - 255, so
    // nothing shows.
    for (int c = 0; c < 3; ++c) shows_ink = shows_ink || highest[c] - lowest[c] >= VISIBLE_DIFFERENCE;
    return {context_.warnings().empty() ? std::string() : context_.warnings().front(), shows_ink};
}

}  // namespace ferolin
