// Reading written PDFs back with MuPDF: text lines with their place, page sizes, pixels.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace ferolin::test_support {

struct TextLine {
    std::string text;
    double x, baseline;     // origin of the first character, page space
    double x0, y0, x1, y1;  // bounding box
};

std::vector<TextLine> text_lines(const std::filesystem::path& pdf, int page_index);
// Width and height of the visible page.
std::array<double, 2> page_size(const std::filesystem::path& pdf, int page_index);

// What MuPDF makes of a document opened with `password`.
struct DocumentSeen {
    bool opens = false;
    int pages = 0;
    std::string title, author;
};
DocumentSeen seen_by_mupdf(const std::filesystem::path& pdf, const std::string& password = "");

// The page rendered at 72 dpi; pixel(x, y) gives RGB at page-space point (x, y).
class RenderedPage {
public:
    RenderedPage(const std::filesystem::path& pdf, int page_index);
    std::array<int, 3> pixel(double x, double y) const;
    // Whether any pixel in the rectangle is darker than `threshold` in every channel.
    bool has_ink(double x0, double y0, double x1, double y1, int threshold = 128) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<unsigned char> rgb_;
};

// Writes a PNG whose left half is opaque dark blue and whose right half is fully transparent.
void write_half_transparent_png(const std::filesystem::path& path, int width, int height);

// A signature-like test image: dark strokes on white ("ink"), white all over ("blank"), or
// fully transparent ("clear", PNG only). The extension of `path` (.png or .jpg) picks the format.
enum class ImageLook { ink, blank, clear };
void write_test_image(const std::filesystem::path& path, int width, int height, ImageLook look);

// A JPEG whose left half has one colour and whose right half is white paper, in one of the
// colour spaces JPEG files come in. `ink` is
// grey (one value, 0 black), RGB (three) or CMYK (four, 255 full ink). Adobe's CMYK and YCCK
// files store their values inverted and say so in their APP14 marker; the plain CMYK file has
// no such marker and stores the ink as it is.
enum class JpegSpace { grey, rgb, cmyk_adobe, ycck_adobe, cmyk_plain };
void write_half_coloured_jpeg(const std::filesystem::path& path, int width, int height, JpegSpace space,
                      const std::vector<int>& ink);

}  // namespace ferolin::test_support
