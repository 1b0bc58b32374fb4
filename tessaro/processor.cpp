#include "tessaro/processor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <vips/vips8>

#include "tessaro/lighting.h"
#include "tessaro/output.h"

namespace tessaro {
namespace {

constexpr int STANDARD_THRESHOLD = 170;
// Grey levels between the mean of the dark and of the bright class that make ink.
constexpr double INK_CONTRAST = 60;
// The smallest width and height of a signature in analysis pixels.
constexpr int MIN_INK_EXTENT = 6;

// The largest image accepted, far above any camera: checked from the header, before decoding,
// so that a small file claiming a huge picture cannot exhaust memory.
constexpr long long MAX_PIXELS = 100'000'000;
// A drawing (SVG) is rendered before it is read, at a cost that grows with its size and its
// effects: only drawings of a sane size are taken.
constexpr long long MAX_DRAWING_PIXELS = 8'000'000;

bool is_drawing(const std::string& filename) {
    const char* loader = vips_foreign_find_load(filename.c_str());
    return loader && std::string(loader).rfind("VipsForeignLoadSvg", 0) == 0;
}

// Opens the image for reading; damaged data (a truncated file) is an error, not a warning.
vips::VImage open_image(const std::string& filename, bool sequential) {
    std::error_code ignored;
    const auto type = std::filesystem::status(path_from_utf8(filename), ignored).type();
    if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found)
        throw std::runtime_error("Die Datei " + quoted_name(filename) +
                                 " ist keine gewöhnliche Datei (sondern etwa ein Ordner, ein Gerät oder eine Pipe).");
    vips_error_clear();  // the messages of an earlier failure would be repeated otherwise
    auto* options = vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
    if (sequential) options->set("access", VIPS_ACCESS_SEQUENTIAL);
    return vips::VImage::new_from_file(filename.c_str(), options);
}

// Why the library could not read `filename`, told in German: its own messages are English where
// its translations are missing, as on Windows, and name no remedy.
std::string reading_failure(const std::string& filename) {
    std::error_code ignored;
    if (!std::filesystem::exists(path_from_utf8(filename), ignored))
        return "Die Datei gibt es nicht (mehr). Prüfen Sie den Namen und den Ordner.";
    if (!vips_foreign_find_load(filename.c_str()))
        return "Es ist in keinem Bildformat gespeichert, das Tessaro kennt (etwa JPEG, PNG, TIFF oder WebP), oder sein "
               "Anfang ist beschädigt. Prüfen Sie, ob die richtige Datei gewählt ist.";
    return "Es ist beschädigt oder unvollständig, vielleicht beim Kopieren abgeschnitten. Kopieren Sie es erneut oder "
           "scannen Sie das Blatt noch einmal.";
}

// libvips' own warnings would reach the terminal, hundreds for one photo; its errors reach the
// caller as exceptions with their message.
void ignore_library_warning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The grey limit below which a pixel counts as dark for an Otsu level: the level itself
// belongs to the dark class that Otsu's method chose. Taking it as bright would drop every
// ink pixel of a clean two-level image (a bilevel scan: ink 0, paper 255, Otsu level 0).
int dark_below(int otsu_level) {
    return otsu_level + 1;
}

vips::VImage to_vips(const Image& image) {
    return vips::VImage::new_from_memory(const_cast<std::uint8_t*>(image.pixels.data()), image.pixels.size(),
                                         image.width, image.height, image.channels, VIPS_FORMAT_UCHAR);
}

// Renders `image` (8-bit) straight into a new buffer.
Image from_vips(const vips::VImage& image) {
    Image result(image.width(), image.height(), image.bands());
    vips::VImage target = to_vips(result);
    image.write(target);
    return result;
}

}  // namespace

bool start_image_library(const char* program) {
    if (VIPS_INIT(program) != 0) return false;
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, ignore_library_warning, nullptr);
    // No operation cache: a file that changed since an earlier opening must be read anew, and
    // each opening is a single pass anyway.
    vips_cache_set_max(0);
    return true;
}

namespace {

// out[x] = the smallest of in[x - 2] to in[x + 2], the window limited to the row. The inner
// part has no branch per pixel, so that the compiler can take many pixels at once.
void row_minimum_5(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, int width) {
    const auto edge = [&](int x) {
        out[x] = *std::min_element(in + std::max(0, x - 2), in + std::min(width, x + 3));
    };
    for (int x = 0; x < std::min(2, width); ++x) edge(x);
    for (int x = 2; x < width - 2; ++x) {
        const std::uint8_t left = std::min(in[x - 2], in[x - 1]), right = std::min(in[x + 1], in[x + 2]);
        out[x] = std::min(std::min(left, right), in[x]);
    }
    for (int x = std::max(2, width - 2); x < width; ++x) edge(x);
}

// out[x] = the smaller of out[x] and in[x].
void lower_to(std::uint8_t* __restrict out, const std::uint8_t* __restrict in, int width) {
    for (int x = 0; x < width; ++x) out[x] = std::min(out[x], in[x]);
}

template <int CHANNELS>
void grey_of_row(const std::uint8_t* __restrict source, int width, std::uint8_t* __restrict out) {
    for (int x = 0; x < width; ++x, source += CHANNELS) out[x] = luma(source[0], source[1], source[2]);
}

// One row of `channels`-channel colour pixels (3 or more) as grey; the usual counts have their
// own loop, which the compiler can widen.
void grey_of_row(const std::uint8_t* source, int channels, int width, std::uint8_t* out) {
    switch (channels) {
        case 3: return grey_of_row<3>(source, width, out);
        case 4: return grey_of_row<4>(source, width, out);
        default:
            for (int x = 0; x < width; ++x, source += channels) out[x] = luma(source[0], source[1], source[2]);
    }
}

}  // namespace

Image minimum_filter_5x5(const Image& image) {
    // The 5 x 5 minimum is the minimum over five rows of the 5-wide minimum within each row.
    // Rows are filtered as they are needed and kept in a ring of five, so that only the result
    // is as large as the image.
    const int width = image.width, height = image.height;
    Image result(width, height, 1);
    std::vector<std::uint8_t> grey_row(image.channels == 1 ? 0 : width), ring(static_cast<std::size_t>(width) * 5);
    const auto ring_row = [&](int y) { return &ring[static_cast<std::size_t>(y % 5) * width]; };
    const auto filter_row = [&](int y) {
        const std::uint8_t* grey = image.at(0, y);
        if (image.channels != 1) {
            grey_of_row(grey, image.channels, width, grey_row.data());
            grey = grey_row.data();
        }
        row_minimum_5(grey, ring_row(y), width);
    };
    for (int y = 0; y < std::min(2, height); ++y) filter_row(y);
    for (int y = 0; y < height; ++y) {
        if (y + 2 < height) filter_row(y + 2);
        std::uint8_t* out = result.at(0, y);
        std::copy_n(ring_row(y), width, out);
        for (int k = std::max(0, y - 2); k <= std::min(height - 1, y + 2); ++k)
            if (k != y) lower_to(out, ring_row(k), width);
    }
    return result;
}

SignatureProcessor::SignatureProcessor() : finder(), margin(10), analysis_size(800) {}

Image SignatureProcessor::_load_grey(const std::string& filename) {
    // An upright file streams through in strips; turning one by its EXIF orientation needs
    // the whole decoded image first.
    vips::VImage image = open_image(filename, true);
    const bool drawing = is_drawing(filename);
    if (static_cast<long long>(image.width()) * image.height() > (drawing ? MAX_DRAWING_PIXELS : MAX_PIXELS)) {
        throw std::runtime_error("Das Bild " + quoted_name(filename) + " ist mit " + std::to_string(image.width()) +
                                 " x " + std::to_string(image.height()) + " Bildpunkten zu groß (höchstens " +
                                 (drawing ? "8" : "100") + " Millionen Bildpunkte).");
    }
    if (image.get_typeof(VIPS_META_ORIENTATION) != 0 && image.get_int(VIPS_META_ORIENTATION) != 1) {
        image = open_image(filename, false).autorot();
    }
    if (image.format() != VIPS_FORMAT_UCHAR || image.bands() < 3 ||
        image.interpretation() != VIPS_INTERPRETATION_sRGB) {
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    }
    Image grey(image.width(), image.height(), 1);
    const vips::VRegion region = vips::VRegion::new_from_image(image);
    constexpr int STRIP_ROWS = 16;
    for (int top = 0; top < grey.height; top += STRIP_ROWS) {
        const int rows = std::min(STRIP_ROWS, grey.height - top);
        region.prepare(0, top, grey.width, rows);
        for (int y = top; y < top + rows; ++y) grey_of_row(region.addr(0, y), image.bands(), grey.width, grey.at(0, y));
    }
    return grey;
}

std::optional<Image> SignatureProcessor::process(const std::string& filename) {
    Image scan;
    try {
        scan = _load_grey(filename);
    } catch (const vips::VError&) {
        throw std::runtime_error("Das Bild " + quoted_name(filename) + " konnte nicht gelesen werden: " +
                                 reading_failure(filename));
    }
    const auto [reduced, scale] = _downscale(scan);
    // Under uneven light the search runs on the sheet with its paper made evenly white.
    const std::optional<Image> flattened = flatten_uneven_light(reduced);
    const Image& analysis = flattened ? *flattened : reduced;
    _set_finder_parameters(scale);
    std::optional<BoundingBox> box = finder.find_signature_bbox(analysis);
    if (!box) {
        const int adaptive = _otsu_threshold(analysis);
        // A level that parts paper texture from slightly darker paper finds no ink: the second
        // search needs two clearly different classes.
        if (std::abs(adaptive - STANDARD_THRESHOLD) > 10 && _class_contrast(analysis, adaptive) >= INK_CONTRAST) {
            finder.threshold = dark_below(adaptive);
            box = finder.find_signature_bbox(analysis);
        }
    }
    // A ruled line or a crease is no signature, however long.
    if (box && (box->right - box->left < MIN_INK_EXTENT || box->bottom - box->top < MIN_INK_EXTENT)) box.reset();
    if (!box) return std::nullopt;
    const std::pair size{scan.width, scan.height};
    const BoundingBox area = _add_margin(_upscale_bbox(*box, scale, size), size);
    Image signature = crop(scan, area.left, area.top, area.right, area.bottom);
    // Under uneven light the crop's ink is told from its paper on the evened-out crop too:
    // otherwise paper in shadow would become black ink.
    if (!flattened) return _make_transparent(std::move(signature));
    Image evened = flatten_light(signature);
    return _make_transparent(std::move(signature), evened);
}

void SignatureProcessor::_set_finder_parameters(double scale) {
    finder.min_size = std::max(60, static_cast<int>(300 * scale * scale));
    finder.merge_distance = std::max(10, static_cast<int>(60 * scale));
    finder.threshold = STANDARD_THRESHOLD;
}

std::pair<Image, double> SignatureProcessor::_downscale(const Image& image) const {
    const int longest = std::max(image.width, image.height);
    if (longest <= analysis_size) return {image, 1.0};
    const double scale = static_cast<double>(analysis_size) / longest;
    const int width = std::max(1, static_cast<int>(image.width * scale));
    const int height = std::max(1, static_cast<int>(image.height * scale));
    const Image filtered = minimum_filter_5x5(image);
    // A linear (triangle) kernel whose support grows with the reduction factor.
    const vips::VImage reduced =
        to_vips(filtered).reduce(static_cast<double>(image.width) / width, static_cast<double>(image.height) / height,
                                 vips::VImage::option()->set("kernel", VIPS_KERNEL_LINEAR));
    Image result = from_vips(reduced);
    if (result.width != width || result.height != height)
        throw std::runtime_error("Verkleinerung ergab eine unerwartete Größe.");
    return {std::move(result), scale};
}

BoundingBox SignatureProcessor::_upscale_bbox(const BoundingBox& bbox, double scale, std::pair<int, int> size) {
    if (scale == 1.0) return bbox;
    const auto [width, height] = size;
    return {std::max(0, static_cast<int>(bbox.left / scale) - 2), std::max(0, static_cast<int>(bbox.top / scale) - 2),
            std::min(width, static_cast<int>(bbox.right / scale) + 2),
            std::min(height, static_cast<int>(bbox.bottom / scale) + 2)};
}

BoundingBox SignatureProcessor::_add_margin(const BoundingBox& bbox, std::pair<int, int> size) const {
    const auto [width, height] = size;
    return {std::max(0, bbox.left - margin), std::max(0, bbox.top - margin), std::min(width, bbox.right + margin),
            std::min(height, bbox.bottom + margin)};
}

double SignatureProcessor::_class_contrast(const Image& image, int level) {
    const Image grey = to_grey(image);
    double dark_sum = 0, bright_sum = 0;
    long long dark = 0, bright = 0;
    for (std::uint8_t value : grey.pixels) {
        if (value < dark_below(level)) {
            dark_sum += value;
            ++dark;
        } else {
            bright_sum += value;
            ++bright;
        }
    }
    return dark == 0 || bright == 0 ? 0 : bright_sum / bright - dark_sum / dark;
}

int SignatureProcessor::_otsu_threshold(const Image& image) {
    const Image grey = to_grey(image);
    std::array<long long, 256> histogram{};
    for (std::uint8_t value : grey.pixels) ++histogram[value];
    long long total = 0, sum_all = 0;
    for (int i = 0; i < 256; ++i) {
        total += histogram[i];
        sum_all += i * histogram[i];
    }
    if (total == 0) return STANDARD_THRESHOLD;

    double sum_dark = 0.0, best_variance = 0.0;
    long long count_dark = 0;
    int best_threshold = STANDARD_THRESHOLD;
    for (int t = 0; t < 256; ++t) {
        count_dark += histogram[t];
        if (count_dark == 0) continue;
        const long long count_bright = total - count_dark;
        if (count_bright == 0) break;
        sum_dark += static_cast<double>(t) * histogram[t];
        const double mean_dark = sum_dark / count_dark;
        const double mean_bright = (sum_all - sum_dark) / count_bright;
        const double variance =
            static_cast<double>(count_dark * count_bright) * (mean_dark - mean_bright) * (mean_dark - mean_bright);
        if (variance > best_variance) {
            best_variance = variance;
            best_threshold = t;
        }
    }
    return best_threshold;
}

Image SignatureProcessor::_make_transparent(Image image) {
    const Image grey = to_grey(image);
    return _make_transparent(std::move(image), grey);
}

Image SignatureProcessor::_make_transparent(Image image, const Image& grey) {
    const int limit = dark_below(_otsu_threshold(grey));
    // Every pixel is written anew, so a grey crop becomes an RGBA image of its size.
    if (image.channels != 4) image = Image(image.width, image.height, 4);
    for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
        std::uint8_t* pixel = &image.pixels[i * 4];
        const bool ink = grey.pixels[i] < limit;
        pixel[0] = pixel[1] = pixel[2] = ink ? 0 : 255;
        pixel[3] = ink ? 255 : 0;
    }
    return image;
}

void SignatureProcessor::save_png(const Image& image, const std::string& filename) const {
    write_file_safely(filename, [&image](const std::string& temporary) {
        vips::VImage png = to_vips(image).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        png.pngsave(temporary.c_str());
    });
}

}  // namespace tessaro
