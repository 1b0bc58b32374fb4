// Images as the pages of one PDF: the image library decodes, qpdf writes. Each image is
// decoded only while its page is written, so memory stays that of one image.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/base/paths.h"
#include "ferolin/operations/image_pdf.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/operations/conversions.h"
#include "ferolin/imaging/image_library.h"
#include "ferolin/platform/output_file.h"
#include "ferolin/qpdf/qpdf_input.h"

namespace ferolin {
namespace {

// What the header of one listed image tells.
struct ListedImage {
    std::string path;
    int width = 0, height = 0;  // upright
    bool grey = false;
    bool alpha = false;
    bool own_jpeg = false;  // embedded as the file's own data
    double width_points = 0, height_points = 0;  // of the page
};

// Throws the image library's failure to read `path`, in a German sentence that names the image.
void require_read(const std::string& path, const imaging::Failure& failure) {
    if (!failure) return;
    throw FileReadError("Die Bilddatei " + quoted_name(path) + " konnte nicht gelesen werden: " +
                        explained_damage(*failure, FileKind::image));
}

constexpr long long MAX_DRAWING_PIXELS = 8'000'000;

// A little-endian number of `bytes` bytes at `at` of `data`.
std::uint32_t little_endian(const std::string& data, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(data[at + i]);
    return value;
}

// Refuses a BMP whose pixel data is said to begin before its header and colour table end:
// decoders then take the colour table for pixels, or guess where the pixels are.
void require_sound_bmp(const std::string& path) {
    std::ifstream file(native_path(path), std::ios::binary);
    std::string head(54, '\0');
    if (!file.read(head.data(), static_cast<std::streamsize>(head.size())) || head.compare(0, 2, "BM") != 0) return;
    const std::uint32_t pixels_at = little_endian(head, 10, 4), header_size = little_endian(head, 14, 4);
    const bool core_header = header_size == 12;  // OS/2's, with three bytes per colour
    const unsigned bits = little_endian(head, core_header ? 24 : 28, 2);
    const std::uint32_t compression = core_header ? 0 : little_endian(head, 30, 4);
    const std::uint32_t listed = core_header ? 0 : little_endian(head, 46, 4);
    const std::uint64_t colours = listed != 0 ? listed : bits <= 8 ? 1u << bits : 0;
    // Colour masks follow a short header for bit-field pixels.
    const std::uint64_t masks = header_size == 40 ? (compression == 3 ? 12 : compression == 6 ? 16 : 0) : 0;
    const std::uint64_t table_end = 14 + std::uint64_t{header_size} + masks + colours * (core_header ? 3 : 4);
    if (pixels_at < table_end) {
        throw InvalidInputError("Die Bilddatei " + quoted_name(path) +
                                " ist fehlerhaft: Ihre Bildpunkte sollen mitten in der Farbtabelle beginnen. Sie wird "
                                "nicht eingefügt; bitte das Bild in einem Bildprogramm neu speichern.");
    }
}

ListedImage examine(const std::string& path) {
    require_regular_input(path);
    require_sound_bmp(path);
    imaging::Header header;
    require_read(path, imaging::library()->read_header(path, header));
    const long long pixels = static_cast<long long>(header.width) * header.height;
    if (pixels > MAX_IMAGE_PIXELS)
        throw InvalidInputError("Die Bilddatei " + quoted_name(path) + " ist mit " + std::to_string(header.width) +
                                " x " + std::to_string(header.height) +
                                " Bildpunkten zu groß (höchstens 100 Millionen Bildpunkte).");
    // A drawing is rendered before it is read, at a cost that grows with its size and its
    // effects (blurs, say): only drawings of a sane size are taken.
    if (header.vector && pixels > MAX_DRAWING_PIXELS)
        throw InvalidInputError("Die Vektorgrafik " + quoted_name(path) + " ist mit " + std::to_string(header.width) +
                                " x " + std::to_string(header.height) +
                                " Bildpunkten zu groß (höchstens 8 Millionen Bildpunkte).");
    ListedImage listed{path, header.width, header.height};
    double x_dpi = header.x_dpi, y_dpi = header.y_dpi;
    if (header.orientation >= 5 && header.orientation <= 8) {
        std::swap(listed.width, listed.height);
        std::swap(x_dpi, y_dpi);
    }
    // The page has the image's stored size (a 300-dpi A4 scan gives an A4 page); one point per
    // pixel where no plausible resolution is stored.
    const auto plausible = [](double dpi) { return dpi >= 50 && dpi <= 1200; };
    const bool stored = plausible(x_dpi) && plausible(y_dpi);
    listed.width_points = stored ? listed.width * 72.0 / x_dpi : listed.width;
    listed.height_points = stored ? listed.height * 72.0 / y_dpi : listed.height;
    listed.alpha = header.alpha;
    const int colour_bands = header.bands - (header.alpha ? 1 : 0);
    listed.grey = colour_bands == 1 && !header.cmyk;
    listed.own_jpeg = header.jpeg_file && header.orientation <= 1 && (colour_bands == 3 || colour_bands == 1) &&
                      header.eight_bit && !header.cmyk;
    return listed;
}

// Feeds each image stream when the writer asks for it; failures are kept for after the write,
// since the writer must not turn them into a damaged page.
class ImageData : public QPDFObjectHandle::StreamDataProvider {
public:
    enum class Content { colour, alpha, file };

    void add(QPDFObjGen stream, const ListedImage& image, Content content) { contents_[stream] = {image, content}; }
    // Rethrows the first failure to provide an image, if any.
    void rethrow_failure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

    void provideStreamData(QPDFObjGen const& stream, Pipeline* pipeline) override {
        const auto& [image, content] = contents_.at(stream);
        try {
            if (!failure_) write(image, content, pipeline);
        } catch (const std::exception&) {
            failure_ = std::current_exception();
        }
        pipeline->finish();
    }

private:
    void write(const ListedImage& image, Content content, Pipeline* pipeline) {
        if (content == Content::file) {
            std::ifstream file(native_path(image.path), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (!file.good() && !file.eof()) throw std::runtime_error("Lesefehler");
            pipeline->write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            return;
        }
        std::vector<unsigned char> pixels;
        const imaging::PixelRequest request{image.grey, content == Content::alpha, image.width, image.height};
        require_read(image.path, imaging::library()->read_pixels(image.path, request, pixels));
        pipeline->write(pixels.data(), pixels.size());
    }

    std::map<QPDFObjGen, std::pair<ListedImage, Content>> contents_;
    std::exception_ptr failure_;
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
    const std::string width = pdf_number(image.width_points), height = pdf_number(image.height_points);
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 " + width + " " + height + "] /Resources << >> >>"));
    page.getKey("/Resources").replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Im0", picture}}));
    page.replaceKey("/Contents", pdf.newStream("q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q\n"));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
}

}  // namespace

int images_to_pdf(const std::vector<std::string>& image_paths, const std::string& output_path, Job* job) {
    if (!capabilities().imaging || !imaging::library()) throw MissingComponentError(missing_component_message("libvips"));
    if (image_paths.empty()) throw InvalidInputError("Es wurden keine Bilddateien ausgewählt.");
    std::vector<ListedImage> images;
    for (const auto& path : image_paths) images.push_back(examine(path));
    QPDF pdf;
    pdf.emptyPDF();
    auto data = std::make_shared<ImageData>();
    for (const auto& image : images) add_page(pdf, data, image);
    write_output_stream(
        output_path,
        [&](std::FILE* file) {
            QPDFWriter writer(pdf, output_path.c_str(), file, false);
            report_writing(writer, job);
            writer.write();
            data->rethrow_failure();
        },
        written_pdf_check(output_path, images.size(), "", nullptr, [] { return std::size_t{0}; }));
    return static_cast<int>(images.size());
}

std::string from_images_status(int image_count, const std::string& output_path) {
    return "Erfolg: " + std::to_string(image_count) + " Bild(er) zu PDF zusammengefügt, gespeichert unter " +
           output_path;
}

}  // namespace ferolin
