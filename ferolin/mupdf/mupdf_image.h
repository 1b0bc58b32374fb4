// Image files as MuPDF decodes them, and JPEG encoding of rendered or decoded pixels.
#pragma once

#include <string>
#include <vector>

#include "ferolin/mupdf/mupdf_context.h"

namespace ferolin {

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

// JPEG data of a grey, RGB or CMYK pixmap without alpha at `quality` (1 to 100), RGB with
// 4:2:0 subsampling; empty when it cannot be encoded.
std::vector<unsigned char> jpeg_of(fz_context* context, fz_pixmap* pixmap, int quality, bool accurate = false);

// A grey or RGB JPEG decoded and encoded again at `quality`, both with libjpeg-turbo: what a
// JPEG in a PDF becomes, at a fraction of the cost of MuPDF's decoder. Empty when it is not
// a plain grey or colour JPEG of `width` x `height` and `components` colours (CMYK, damaged
// data, another size): then the caller takes the general way.
std::vector<unsigned char> jpeg_again(const unsigned char* data, std::size_t size, int width, int height,
                                      int components, int quality);

}  // namespace ferolin
