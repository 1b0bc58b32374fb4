// Images as the pages of one PDF: libvips decodes, qpdf writes. Each image is decoded only
// while its page is written, so memory stays that of one image.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/conversions.h"
#include "ferolin/operations/output_file.h"

#ifdef FEROLIN_WITH_VIPS
#include <vips/vips8>
#endif

namespace ferolin {

#ifdef FEROLIN_WITH_VIPS
namespace {

// What the header of one listed image tells.
struct ListedImage {
    std::string path;
    int width = 0, height = 0;  // upright
    bool grey = false;
    bool alpha = false;
    bool own_jpeg = false;  // embedded as the file's own data
};

std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// Runs `read`, naming the image in German before the library's message when it fails.
template <typename Read>
auto reading_image(const std::string& path, Read&& read) -> decltype(read()) {
    try {
        vips_error_clear();
        return read();
    } catch (const OperationError&) {
        throw;
    } catch (const vips::VError& error) {
        throw std::runtime_error("Die Bilddatei " + quoted_name(path) + " konnte nicht gelesen werden: " +
                                 trimmed(error.what()));
    }
}

vips::VImage open_image(const std::string& path) {
    return vips::VImage::new_from_file(path.c_str(), vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
}

int orientation_of(vips::VImage& image) {
    return image.get_typeof(VIPS_META_ORIENTATION) ? image.get_int(VIPS_META_ORIENTATION) : 1;
}

ListedImage examine(const std::string& path) {
    require_regular_input(path);
    return reading_image(path, [&] {
        vips::VImage image = open_image(path);
        const long long pixels = static_cast<long long>(image.width()) * image.height();
        if (pixels > MAX_IMAGE_PIXELS)
            throw InvalidInputError("Die Bilddatei " + quoted_name(path) + " ist mit " +
                                    std::to_string(image.width()) + " x " + std::to_string(image.height()) +
                                    " Bildpunkten zu groß (höchstens 100 Millionen Bildpunkte).");
        ListedImage listed{path, image.width(), image.height()};
        const int orientation = orientation_of(image);
        if (orientation >= 5 && orientation <= 8) std::swap(listed.width, listed.height);
        listed.alpha = image.has_alpha();
        const int colour_bands = image.bands() - (listed.alpha ? 1 : 0);
        listed.grey = colour_bands == 1 && image.interpretation() != VIPS_INTERPRETATION_CMYK;
        const char* loader = vips_foreign_find_load(path.c_str());
        listed.own_jpeg = loader && std::string(loader) == "VipsForeignLoadJpegFile" && orientation <= 1 &&
                          (colour_bands == 3 || colour_bands == 1) && image.format() == VIPS_FORMAT_UCHAR &&
                          image.interpretation() != VIPS_INTERPRETATION_CMYK;
        return listed;
    });
}

// The upright image as 8-bit grey or sRGB, its alpha band last.
vips::VImage decoded_pixels(const ListedImage& listed) {
    vips::VImage image = open_image(listed.path).autorot();
    image = image.colourspace(listed.grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    if (image.width() != listed.width || image.height() != listed.height)
        throw std::runtime_error("unerwartete Bildgröße");
    return image;
}

// Feeds each image stream when the writer asks for it; failures are kept for after the write,
// since the writer must not turn them into a damaged page.
class ImageData : public QPDFObjectHandle::StreamDataProvider {
public:
    enum class Content { colour, alpha, file };

    void add(QPDFObjGen stream, const ListedImage& image, Content content) { contents_[stream] = {image, content}; }
    const std::string& failure() const { return failure_; }

    void provideStreamData(QPDFObjGen const& stream, Pipeline* pipeline) override {
        const auto& [image, content] = contents_.at(stream);
        try {
            if (failure_.empty()) write(image, content, pipeline);
        } catch (const std::exception& error) {
            failure_ = error.what();
        }
        pipeline->finish();
    }

private:
    void write(const ListedImage& image, Content content, Pipeline* pipeline) {
        if (content == Content::file) {
            std::ifstream file(image.path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (!file.good() && !file.eof()) throw std::runtime_error("Lesefehler");
            pipeline->write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            return;
        }
        reading_image(image.path, [&] {
            vips::VImage pixels = decoded_pixels(image);
            const int colour_bands = image.grey ? 1 : 3;
            pixels = content == Content::alpha ? pixels.extract_band(colour_bands)
                                         : pixels.extract_band(0, vips::VImage::option()->set("n", colour_bands));
            std::size_t size = 0;
            const std::unique_ptr<void, void (*)(void*)> memory(pixels.write_to_memory(&size), g_free);
            pipeline->write(static_cast<const unsigned char*>(memory.get()), size);
        });
    }

    std::map<QPDFObjGen, std::pair<ListedImage, Content>> contents_;
    std::string failure_;
};

QPDFObjectHandle image_stream(QPDF& pdf, const std::shared_ptr<ImageData>& data, const ListedImage& image,
                              ImageData::Content content) {
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    const bool grey = image.grey || content == ImageData::Content::alpha;
    stream.replaceStreamData(std::static_pointer_cast<QPDFObjectHandle::StreamDataProvider>(data),
                             content == ImageData::Content::file ? QPDFObjectHandle::newName("/DCTDecode")
                                                           : QPDFObjectHandle::newNull(),
                             QPDFObjectHandle::newNull());
    QPDFObjectHandle dictionary = stream.getDict();
    dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dictionary.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    dictionary.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    dictionary.replaceKey("/ColorSpace", QPDFObjectHandle::newName(grey ? "/DeviceGray" : "/DeviceRGB"));
    dictionary.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    data->add(stream.getObjGen(), image, content);
    return stream;
}

void add_page(QPDF& pdf, const std::shared_ptr<ImageData>& data, const ListedImage& image) {
    QPDFObjectHandle picture =
        image_stream(pdf, data, image, image.own_jpeg ? ImageData::Content::file : ImageData::Content::colour);
    if (image.alpha) picture.getDict().replaceKey("/SMask", image_stream(pdf, data, image, ImageData::Content::alpha));
    const std::string width = std::to_string(image.width), height = std::to_string(image.height);
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 " + width + " " + height + "] /Resources << >> >>"));
    page.getKey("/Resources").replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Im0", picture}}));
    page.replaceKey("/Contents", pdf.newStream("q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q\n"));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
}

}  // namespace
#endif

int images_to_pdf(const std::vector<std::string>& image_paths, const std::string& output_path) {
    if (!HAVE_IMAGING) throw MissingComponentError(missing_component_message("libvips"));
    if (image_paths.empty()) throw InvalidInputError("Es wurden keine Bilddateien ausgewählt.");
#ifndef FEROLIN_WITH_VIPS
    (void)output_path;
    return 0;
#else
    std::vector<ListedImage> images;
    for (const auto& path : image_paths) images.push_back(examine(path));
    QPDF pdf;
    pdf.emptyPDF();
    auto data = std::make_shared<ImageData>();
    for (const auto& image : images) add_page(pdf, data, image);
    write_output_stream(output_path, [&](std::FILE* file) {
        QPDFWriter writer(pdf, output_path.c_str(), file, false);
        writer.write();
        if (!data->failure().empty()) throw std::runtime_error(data->failure());
    });
    return static_cast<int>(images.size());
#endif
}

}  // namespace ferolin
