// The raster image library lives in a module of its own, loaded the first time a program asks
// for it: the library and the hundred libraries it needs take longer to load than most PDF
// commands take to run. The module only decodes; what its results mean stays with the caller.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ferolin::imaging {

// What an image file's header tells.
struct Header {
    int width = 0, height = 0;  // as stored, before the EXIF orientation is applied
    int orientation = 1;        // EXIF orientation, 1 when there is none
    int bands = 0;              // alpha included
    bool alpha = false;
    bool cmyk = false;
    bool eight_bit = false;
    bool jpeg_file = false;  // a JPEG file that the JPEG loader reads as it is
    bool vector = false;     // drawn from a description (SVG), not stored as pixels
    double x_dpi = 0, y_dpi = 0;  // the stored resolution (as stored, before the orientation)
};

// Which pixels to decode: the upright image in 8-bit grey or sRGB, and of it either the colour
// bands or the alpha band.
struct PixelRequest {
    bool grey = false;
    bool alpha_band = false;
    int width = 0, height = 0;  // upright, as expected from the header
};

// What failed, with the library's message (which may be empty); none on success.
using Failure = std::optional<std::string>;

// The module's functions. The library's failures come back as values; only exhausted memory
// is thrown.
struct Functions {
    Failure (*start)(const char* program);
    Failure (*read_header)(const std::string& path, Header& header);
    Failure (*read_pixels)(const std::string& path, const PixelRequest& request, std::vector<unsigned char>& pixels);
};

// The module's functions, loaded and started on the first call; null when this build has no
// module or it cannot be loaded or started.
const Functions* library();

}  // namespace ferolin::imaging

// The one symbol the module exports.
extern "C" const ferolin::imaging::Functions* ferolin_image_library_functions();
