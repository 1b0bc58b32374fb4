// Cutting the signature out of a scan or photo: open upright, search on a reduced copy,
// crop at full resolution with a margin, and turn the crop into black ink on transparency.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "tessaro/image.h"
#include "tessaro/objects.h"

namespace tessaro {

class SignatureProcessor {
public:
    SignatureProcessor();

    ConnectedObjectFinder finder;
    int margin;         // pixels added on every side of the found box
    int analysis_size;  // longest side of the image the finder searches

    // The signature as RGBA ink on transparency, or none. Opening and decoding failures are
    // thrown with the image library's message.
    std::optional<Image> process(const std::string& filename);
    // Writes `image` as an RGBA PNG to exactly `filename`, completely or not at all.
    void save_png(const Image& image, const std::string& filename) const;

    // The upright scan in 8-bit grey (the EXIF orientation applied): the signature's pixels
    // depend on nothing else, so the colours are never held.
    static Image _load_grey(const std::string& filename);
    // The analysis image and the factor from scan pixels to analysis pixels.
    std::pair<Image, double> _downscale(const Image& image) const;
    static BoundingBox _upscale_bbox(const BoundingBox& bbox, double scale, std::pair<int, int> size);
    BoundingBox _add_margin(const BoundingBox& bbox, std::pair<int, int> size) const;
    static int _otsu_threshold(const Image& image);
    // Mean grey of the bright class minus that of the dark class when parted at `level`.
    static double _class_contrast(const Image& image, int level);
    static Image _make_transparent(Image image);
    // The same, telling ink from paper by `grey` (the crop in grey, its light evened out).
    static Image _make_transparent(Image image, const Image& grey);
    // Sets the finder's size and distance for a search at `scale`, and the standard threshold.
    void _set_finder_parameters(double scale);
};

// Starts libvips for the processor; false when it cannot start.
bool start_image_library(const char* program);

// The image in grey, each pixel the smallest grey value of the 5 x 5 window around it
// (limited to the image).
Image minimum_filter_5x5(const Image& image);

}  // namespace tessaro
