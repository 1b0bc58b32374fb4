// The image library module: libvips behind the plain functions of image_library.h.
#include <cctype>
#include <mutex>
#include <stdexcept>
#include <string>

#include <vips/vips8>

#include "ferolin/imaging/image_library.h"

namespace ferolin::imaging {
namespace {

// The decoder's warning about data it could not decode, seen during the current read; empty if
// none. The library decodes on threads of its own, so the note is shared; one read runs at a time.
struct DamageNote {
    std::mutex mutex;
    std::string message;
};

DamageNote& damage_note() {
    static DamageNote note;
    return note;
}

std::string damage_seen() {
    std::lock_guard lock(damage_note().mutex);
    return damage_note().message;
}

void forget_damage() {
    std::lock_guard lock(damage_note().mutex);
    damage_note().message.clear();
}

// Whether a warning of the library says that pixels could not be decoded: the image would be
// taken with a part of it blank.
bool tells_of_damage(const std::string& message) {
    static const char* const signs[] = {"Premature EOL", "Premature EOF", "Line length mismatch", "Bad code word",
                                        "Read error", "Not enough data", "corrupt", "Corrupt", "Data error"};
    for (const char* sign : signs)
        if (message.find(sign) != std::string::npos) return true;
    return false;
}

// The library's warnings about odd files would reach standard error and are not shown; one that
// says pixels were lost fails the read. Its failures come back as messages of their own.
void note_library_warning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    if (!message || !tells_of_damage(message)) return;
    std::lock_guard lock(damage_note().mutex);
    if (damage_note().message.empty()) damage_note().message = message;
}

std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// Runs `read` and gives back the library's message when it fails.
template <typename Read>
Failure reading(Read&& read) {
    try {
        vips_error_clear();  // the messages of an earlier failure would be repeated otherwise
        forget_damage();
        read();
        if (const std::string damage = damage_seen(); !damage.empty()) return "damaged image data: " + damage;
        return std::nullopt;
    } catch (const vips::VError& error) {
        return trimmed(error.what());
    } catch (const std::bad_alloc&) {
        throw;  // reported as exhausted memory, like anywhere else
    } catch (const std::exception& error) {
        return error.what();
    }
}

vips::VImage open_image(const std::string& path) {
    return vips::VImage::new_from_file(path.c_str(), vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
}

Failure start(const char* program) {
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, note_library_warning, nullptr);
    if (VIPS_INIT(program) != 0) return trimmed(vips_error_buffer());
    // The library would keep loaded files by name, and an image changed since it was last chosen
    // would be taken as it was.
    vips_cache_set_max(0);
    return std::nullopt;
}

Failure read_header(const std::string& path, Header& header) {
    return reading([&] {
        vips::VImage image = open_image(path);
        header.width = image.width();
        header.height = image.height();
        header.orientation = image.get_typeof(VIPS_META_ORIENTATION) ? image.get_int(VIPS_META_ORIENTATION) : 1;
        header.bands = image.bands();
        header.alpha = image.has_alpha();
        header.cmyk = image.interpretation() == VIPS_INTERPRETATION_CMYK;
        header.eight_bit = image.format() == VIPS_FORMAT_UCHAR;
        const char* loader = vips_foreign_find_load(path.c_str());
        header.jpeg_file = loader && std::string(loader) == "VipsForeignLoadJpegFile";
        header.vector = loader && std::string(loader).rfind("VipsForeignLoadSvg", 0) == 0;
        constexpr double MM_PER_INCH = 25.4;
        header.x_dpi = image.xres() * MM_PER_INCH;
        header.y_dpi = image.yres() * MM_PER_INCH;
        // A JPEG is embedded as it is, never decoded by us: decoding it at an eighth of its size
        // (cheap, the scaling is part of decoding) shows whether its data is complete.
        // The library aborts the program for a shrink that leaves no pixel (a JPEG of 4 x 4).
        int shrink = 8;
        while (shrink > 1 && (header.width < shrink || header.height < shrink)) shrink /= 2;
        if (header.jpeg_file)
            vips::VImage::new_from_file(path.c_str(), vips::VImage::option()
                                                           ->set("shrink", shrink)
                                                           ->set("fail_on", VIPS_FAIL_ON_TRUNCATED))
                .avg();
    });
}

Failure read_pixels(const std::string& path, const PixelRequest& request, std::vector<unsigned char>& pixels) {
    return reading([&] {
        vips::VImage image = open_image(path).autorot();
        image = image.colourspace(request.grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
        if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
        if (image.width() != request.width || image.height() != request.height)
            throw std::runtime_error("unerwartete Bildgröße");
        const int colour_bands = request.grey ? 1 : 3;
        image = request.alpha_band ? image.extract_band(colour_bands)
                                   : image.extract_band(0, vips::VImage::option()->set("n", colour_bands));
        // Decoded straight into the caller's buffer.
        pixels.resize(static_cast<std::size_t>(image.width()) * image.height() * image.bands());
        image.write(vips::VImage::new_from_memory(pixels.data(), pixels.size(), image.width(), image.height(),
                                                  image.bands(), VIPS_FORMAT_UCHAR));
    });
}

const Functions FUNCTIONS{start, read_header, read_pixels};

}  // namespace
}  // namespace ferolin::imaging

extern "C" const ferolin::imaging::Functions* ferolin_image_library_functions() {
    return &ferolin::imaging::FUNCTIONS;
}
