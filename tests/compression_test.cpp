/*
 * Checks the files that compress_pdf writes and the figures and sentences reported about them. The
 * tests build small PDFs with qpdf, write them to the fixture's temporary folder, compress them
 * there and open the result again: images_of compares the structure, while rendered pages are
 * compared for their look. An output that must not be replaced is first filled with marker bytes
 * and read back afterwards. Tests that render pages are built only with MuPDF; the last test is
 * built either way and switches MuPDF off for one call, which is process-wide state that it has to
 * restore.
 */
#include "ferolin/operations/compression.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/operations/conventions.h"
#include "support/capabilities_override.h"
#include "support/fixtures.h"
#ifdef FEROLIN_WITH_MUPDF
#include "support/mupdf_probe.h"
#endif

namespace ferolin {
namespace {

using test_support::read_bytes;
using test_support::TempDir;

// Keys are matched exactly, including their case: "Hoch", an empty key and an unknown word all
// fall back to 55, the value of "mittel".
TEST(CompressionFiguresTest, QualityKeysAndRounding) {
    for (const auto& [key, quality] : std::vector<std::pair<std::string, int>>{
             {"niedrig", 30}, {"mittel", 55}, {"hoch", 80}, {"Hoch", 55}, {"", 55}, {"stark", 55}})
        EXPECT_EQ(jpeg_quality_for(key), quality) << key;
    struct Case {
        std::uintmax_t before, after;
        const char* status;
    };
    // The saving is (before - after) / before: 2560 to 3584 bytes gives -1024 / 2560 = -40 %. From
    // 400 to 402 it is -0.5 %, which rounds to the even 0 and keeps its sign as "-0". A size of 0
    // before would divide by zero and has to give 0 %.
    const Case cases[] = {
        {2048, 1024, "Erfolg: Komprimiert von 2 KB auf 1 KB (50% kleiner), gespeichert unter x.pdf"},
        // Exact halves go to the even neighbour, as in the texts' format: 2.5 KB -> 2, 3.5 KB -> 4.
        {2560, 3584, "Erfolg: Komprimiert von 2 KB auf 4 KB (-40% kleiner), gespeichert unter x.pdf"},
        {1000, 1000, "Erfolg: Komprimiert von 1 KB auf 1 KB (0% kleiner), gespeichert unter x.pdf"},
        {0, 500, "Erfolg: Komprimiert von 0 KB auf 0 KB (0% kleiner), gespeichert unter x.pdf"},
        {400, 402, "Erfolg: Komprimiert von 0 KB auf 0 KB (-0% kleiner), gespeichert unter x.pdf"},
        // 99.9 % would round to 100 %, which only an empty file is.
        {115'755'008, 119'808, "Erfolg: Komprimiert von 113042 KB auf 117 KB (99% kleiner), gespeichert unter x.pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(compression_status(compression_figures(c.before, c.after), "x.pdf"), c.status);
}

// Pixels that look like a photograph: smooth shapes with grain, which Flate keeps large.
std::string photo_samples(int width, int height, int components) {
    std::string samples;
    // A fixed seed makes the samples the same in every run, so sizes and differences do not vary.
    // It also means that two images of the same size and number of components hold identical
    // bytes.
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // A linear congruential step. Unsigned overflow wraps around by definition, so the
                // sequence is well defined.
                seed = seed * 1103515245 + 12345;
                // The component number shifts both waves, so the channels differ from each other
                // and the picture has colour.
                const double shape = 128 + 90 * std::sin(x / 9.0 + c) * std::cos(y / 13.0 - c);
                // The grain runs from -10 to 10, because the remainder of 21 is 0 to 20. With the
                // wave's 38 to 218 the sum stays between 28 and 228, inside one byte. Samples are
                // added component by component, then along the row, as PDF expects image data.
                samples += static_cast<char>(std::clamp(shape + static_cast<int>(seed >> 16) % 21 - 10, 0.0, 255.0));
            }
    return samples;
}

// A PDF with one page per image, each image drawn over the whole page.
class ImagePdf {
public:
    // Starts with a valid document without pages; page() then adds them one at a time.
    ImagePdf() { pdf.emptyPDF(); }
    // Creates an image that belongs to this document but is on no page yet. `colour_space` is
    // parsed as PDF syntax, so an array works as well as a name. `components` must suit it, unless
    // the caller replaces the colour space afterwards.
    QPDFObjectHandle image(const std::string& colour_space, int components, int width = 120, int height = 90) {
        QPDFObjectHandle stream = pdf.newStream(photo_samples(width, height, components));
        auto dict = stream.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
        // Eight bits match the one byte per sample that photo_samples produces.
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::parse(colour_space));
        return stream;
    }
    // Adds a page of 120 x 90 points, the default image size in pixels, so at 72 dpi one pixel of
    // the image falls on one pixel of the page. The same image may be passed for several pages;
    // they then share one stream.
    void page(QPDFObjectHandle image) {
        auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 120 90] >>"));
        page.replaceKey("/Resources", QPDFObjectHandle::parse("<< /XObject << >> >>"));
        page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
        // An image is drawn into a unit square, which the matrix stretches to the full page.
        page.replaceKey("/Contents", pdf.newStream("q 120 0 0 90 0 0 cm /Im0 Do Q"));
        // The false appends the page at the end, so pages are numbered in the order of the calls.
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    }
    // With `compact`, streams compressed and objects packed into object streams; with an
    // encryption `revision` (2 to 4), protected by an owner password alone: it opens without one.
    void write(const std::filesystem::path& path, bool compact = true, int revision = 0) {
        QPDFWriter writer(pdf, path.c_str());
        writer.setCompressStreams(compact);
        // Object streams are left out of the plain form, which leaves compress_pdf something to
        // gain.
        if (compact) writer.setObjectStreamMode(qpdf_o_generate);
        if (revision == 2) writer.setR2EncryptionParametersInsecure("", "chef", true, true, true, true);
        if (revision == 3)
            writer.setR3EncryptionParametersInsecure("", "chef", true, true, true, true, true, true, qpdf_r3p_full);
        if (revision == 4)
            writer.setR4EncryptionParametersInsecure("", "chef", true, true, true, true, true, true, qpdf_r3p_full,
                                                     true, true);
        writer.write();
    }
    // Public, because tests create further streams such as masks, profiles and tint functions, and
    // these must belong to the same document as the image that refers to them.
    QPDF pdf;
};

// Filter, width, height and colour space of the image on each page, and the raw bytes of
// its soft mask, if it has one.
struct ImageSeen {
    // Empty when the image has no filter or a list of several, as only a single name is taken
    // over.
    std::string filter;
    long long width, height;
    std::string colour_space;
    std::string soft_mask;
};
// Returns the stream as stored, without decoding it. Equal bytes therefore mean that the stream
// was not touched, which is stricter than equal pixels.
std::string raw_bytes(QPDFObjectHandle stream) {
    const auto data = stream.getRawStreamData();
    return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

// Returns one entry per page, in page order, so the results for two files can be compared by
// index.
std::vector<ImageSeen> images_of(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<ImageSeen> seen;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // Takes the first image of the page. Each page must have one, as those made by ImagePdf
        // do.
        auto dict = page.getImages().begin()->second.getDict();
        auto filter = dict.getKey("/Filter");
        // Either a plain name such as /DeviceRGB or an array whose first item names the kind, such
        // as /ICCBased; the entry keeps that name in both cases.
        auto space = dict.getKey("/ColorSpace");
        seen.push_back({filter.isName() ? filter.getName() : "", dict.getKey("/Width").getIntValue(),
                        dict.getKey("/Height").getIntValue(),
                        space.isName() ? space.getName() : space.getArrayItem(0).getName(),
                        dict.hasKey("/SMask") ? raw_bytes(dict.getKey("/SMask")) : std::string()});
    }
    return seen;
}

class CompressionTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, ahead of its first call to compress_pdf.
    void SetUp() override { probe_components(); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
};

#ifdef FEROLIN_WITH_MUPDF
// The mean grey value of page `number` as poppler renders it at 72 dpi.
double poppler_mean_grey(const std::filesystem::path& pdf, int number, const std::filesystem::path& stem) {
    // Renders one page, counted from 1, with a second program, so that the result does not depend
    // on MuPDF alone. Returns -1 if the program fails or the picture holds no pixels. With
    // -singlefile the output is named after `stem` plus ".pgm", without a page number.
    const std::string n = std::to_string(number);
    const std::string command =
        "pdftoppm -r 72 -gray -singlefile -f " + n + " -l " + n + " " + pdf.string() + " " + stem.string();
    if (std::system(command.c_str()) != 0) return -1;
    std::ifstream file(stem.string() + ".pgm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    file >> magic >> width >> height >> maximum;
    // Exactly one whitespace byte separates the header from the pixels, and >> leaves it unread.
    // Without this it would count as a pixel.
    file.get();
    // These iterators read raw bytes. Formatted reading would skip pixels whose value happens to
    // be that of a blank or a line break.
    const std::string grey((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    double sum = 0;
    // Unsigned, because a plain char may be signed and would turn light greys above 127 into
    // negative numbers.
    for (unsigned char value : grey) sum += value;
    return grey.empty() ? -1 : sum / grey.size();
}

// A born-digital document loses what qpdf's own object streams save, and keeps every page;
// no stage file stays behind.
TEST_F(CompressionTest, ObjectsArePackedIntoStreamsAsQpdfPacksThem) {
    test_support::write_test_pdf(dir / "handbuch.pdf", {.pages = 300, .rich = true});
    const std::string source = path("handbuch.pdf"), packed_by_qpdf = path("qpdf.pdf");
    QPDF pdf;
    pdf.processFile(source.c_str());
    // The yardstick: the same document written by qpdf with its own object streams and no further
    // effort.
    QPDFWriter writer(pdf, packed_by_qpdf.c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    const CompressionResult result = compress_pdf(source, path("klein.pdf"));
    EXPECT_LT(result.after, result.before);
    // Allows one percent more than qpdf needs, in whole numbers: against 200000 bytes, up to
    // 202000 pass.
    EXPECT_LE(result.after, std::filesystem::file_size(packed_by_qpdf) * 101 / 100);
    QPDF written;
    written.processFile(path("klein.pdf").c_str());
    EXPECT_EQ(QPDFPageDocumentHelper(written).getAllPages().size(), 300u);
    // The listing covers the whole folder, so a leftover intermediate file under any name would
    // fail it.
    EXPECT_EQ(dir.file_names(), (std::vector<std::string>{"handbuch.pdf", "klein.pdf", "qpdf.pdf"}));
}

// The mean difference per colour channel between page `index` of two files of 120 x 90 pages.
double mean_difference(const std::filesystem::path& was, const std::filesystem::path& now, int index) {
    // Pages are counted from 0 here, while poppler_mean_grey counts from 1.
    const test_support::RenderedPage old_page(was, index);
    const test_support::RenderedPage new_page(now, index);
    double difference = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            for (int c = 0; c < 3; ++c) difference += std::abs(old_page.pixel(x, y)[c] - new_page.pixel(x, y)[c]);
    // 120 x 90 pixels with 3 channels are 32400 values, so the result is on the scale of 0 to 255:
    // if each channel were off by 12, it would be 12.
    return difference / (120 * 90 * 3);
}

// Seven pages carry six different images, one for each colour space or special case. The checks
// below rely on the order in which the pages are added.
TEST_F(CompressionTest, ImagesBecomeJpegOfTheSamePixelSizeAndLookTheSame) {
    ImagePdf source;
    auto shared = source.image("/DeviceRGB", 3);
    auto masked = source.image("/DeviceRGB", 3);
    // The mask is an image stream of its own. It must neither be encoded as JPEG nor add to the
    // number of re-encoded images.
    masked.getDict().replaceKey("/SMask", source.image("/DeviceGray", 1));
    auto icc = source.pdf.newStream(std::string(128, 'x'));  // a damaged profile: its alternate applies
    icc.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
    icc.getDict().replaceKey("/Alternate", QPDFObjectHandle::newName("/DeviceRGB"));
    auto icc_based = source.image("/DeviceRGB", 3);
    icc_based.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/ICCBased"), icc}));
    source.page(shared);
    source.page(source.image("/DeviceGray", 1));
    source.page(source.image("/DeviceCMYK", 4));
    source.page(icc_based);
    source.page(masked);
    // Gray is only a placeholder for five components per pixel; the colour space that fits them is
    // set below.
    auto five_colours = source.image("/DeviceGray", 5);
    // A tint transform from five colourants to CMYK that drops the last one.
    auto tint = source.pdf.newStream("{pop}");
    tint.getDict().replaceKey("/FunctionType", QPDFObjectHandle::newInteger(4));
    // One pair of limits per value: five for the colourants going in, and four in the range for
    // the CMYK values coming out.
    tint.getDict().replaceKey("/Domain", QPDFObjectHandle::parse("[0 1 0 1 0 1 0 1 0 1]"));
    tint.getDict().replaceKey("/Range", QPDFObjectHandle::parse("[0 1 0 1 0 1 0 1]"));
    five_colours.getDict().replaceKey(
        "/ColorSpace",
        QPDFObjectHandle::newArray(
            {QPDFObjectHandle::newName("/DeviceN"), QPDFObjectHandle::parse("[/A /B /C /D /E]"),
             QPDFObjectHandle::newName("/DeviceCMYK"), tint}));
    source.page(five_colours);
    source.page(shared);  // the same image on a second page
    source.write(dir / "bilder2.pdf");
    // Five of the six images are re-encoded: RGB, grey, CMYK, ICC-based and the masked one. JPEG
    // has no usual form for five colourants, so that image has to stay, and the shared one counts
    // once although two pages show it.
    const auto [before, after, reencoded] = compress_pdf(path("bilder2.pdf"), path("klein.pdf"), "mittel");
    EXPECT_EQ(reencoded, 5) << "each image once; the five-colour image stays";
    EXPECT_EQ(before, std::filesystem::file_size(dir / "bilder2.pdf"));
    EXPECT_EQ(after, std::filesystem::file_size(dir / "klein.pdf"));
    EXPECT_LT(after, before);

    const auto was = images_of(dir / "bilder2.pdf");
    const auto now = images_of(dir / "klein.pdf");
    // Fatal, because the loop uses its index for the seven expected colour spaces and for both
    // lists.
    ASSERT_EQ(now.size(), 7u);
    const char* expected_space[] = {"/DeviceRGB", "/DeviceGray", "/DeviceCMYK", "/ICCBased", "/DeviceRGB", "/DeviceN", "/DeviceRGB"};
    for (std::size_t i = 0; i < now.size(); ++i) {
        // A failure then names the page, counted from 1.
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(now[i].width, was[i].width);
        EXPECT_EQ(now[i].height, was[i].height);
        EXPECT_EQ(now[i].filter, i == 5 ? "/FlateDecode" : "/DCTDecode") << "the five-colour image stays";
        EXPECT_EQ(now[i].colour_space, expected_space[i]);
        EXPECT_EQ(now[i].soft_mask, was[i].soft_mask) << "soft masks stay as they were";
        // Every reader shows the re-encoded image close to the original.
        EXPECT_LT(mean_difference(dir / "bilder2.pdf", dir / "klein.pdf", static_cast<int>(i)), 12)
            << "mean difference per channel";
        // The mean grey is a coarse measure, but it would reveal an inverted or wrongly converted
        // image, which changes the brightness of the whole page.
        EXPECT_NEAR(poppler_mean_grey(dir / "klein.pdf", static_cast<int>(i) + 1, dir / "neu"),
                    poppler_mean_grey(dir / "bilder2.pdf", static_cast<int>(i) + 1, dir / "alt"), 6)
            << "poppler shows it alike";
    }
}

// JPEGs already in the file (grey and colour, one with a soft mask) are encoded again from their
// own bytes: the same size in pixels, smaller, and alike to the eye.
TEST_F(CompressionTest, StoredJpegsAreEncodedAgainAtTheLowerQuality) {
    ImagePdf source;
    auto masked = source.image("/DeviceRGB", 3);
    masked.getDict().replaceKey("/SMask", source.image("/DeviceGray", 1));
    source.page(source.image("/DeviceRGB", 3));
    source.page(source.image("/DeviceGray", 1));
    source.page(masked);
    source.write(dir / "roh.pdf");
    // The first pass only prepares the input: it turns the raw images into JPEGs of quality 80.
    compress_pdf(path("roh.pdf"), path("hoch.pdf"), "hoch");
    // Fatal, because without JPEGs in the input the second pass would merely repeat the test with
    // raw images.
    ASSERT_EQ(images_of(dir / "hoch.pdf")[0].filter, "/DCTDecode");
    // From quality 80 down to 30, all three images get smaller and are replaced. The soft mask
    // again does not count.
    const auto [before, after, reencoded] = compress_pdf(path("hoch.pdf"), path("niedrig.pdf"), "niedrig");
    EXPECT_EQ(reencoded, 3);
    EXPECT_LT(after, before);
    const auto was = images_of(dir / "hoch.pdf");
    const auto now = images_of(dir / "niedrig.pdf");
    ASSERT_EQ(now.size(), 3u);
    for (std::size_t i = 0; i < now.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(now[i].filter, "/DCTDecode");
        EXPECT_EQ(now[i].width, was[i].width);
        EXPECT_EQ(now[i].colour_space, was[i].colour_space);
        EXPECT_EQ(now[i].soft_mask, was[i].soft_mask);
        EXPECT_LT(mean_difference(dir / "hoch.pdf", dir / "niedrig.pdf", static_cast<int>(i)), 12)
            << "mean difference per channel";
    }
}

TEST_F(CompressionTest, ImagesThatWouldGrowOrChangeColourStayAndNoLargerFileIsWritten) {
    // A flat image that Flate stores in a few bytes.
    const auto flat = [](ImagePdf& pdf) {
        auto image = pdf.image("/DeviceRGB", 3);
        // Null for filter and parameters marks the data as unfiltered: 120 x 90 x 3 = 32400 equal
        // bytes, which the writer then packs with Flate.
        image.replaceStreamData(std::string(120 * 90 * 3, '\x80'), QPDFObjectHandle::newNull(),
                                QPDFObjectHandle::newNull());
        return image;
    };
    ImagePdf source;
    source.page(flat(source));
    source.page(source.image("[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]", 3));
    source.page(source.image("/DeviceRGB", 3));
    source.write(dir / "flach.pdf");
    const CompressionResult result = compress_pdf(path("flach.pdf"), path("out.pdf"), "hoch");
    // Only the photograph on the third page. The flat image would grow as a JPEG, and the Lab
    // image would have to change its colour space.
    EXPECT_EQ(result.images_reencoded, 1);
    const auto images = images_of(dir / "out.pdf");
    EXPECT_EQ(images[0].filter, "/FlateDecode");
    EXPECT_EQ(images[1].filter, "/FlateDecode") << "a Lab image keeps its data";
    EXPECT_EQ(images[1].colour_space, "/Lab");
    EXPECT_EQ(images[2].filter, "/DCTDecode");

    // A file that compressing has already packed: nothing is gained, said so, and nothing
    // replaced.
    ImagePdf packed;
    packed.page(flat(packed));
    // Written without compression, so the first pass has something to gain and leaves a file in
    // which the second finds nothing.
    packed.write(dir / "dicht.pdf", false);
    compress_pdf(path("dicht.pdf"), path("einmal.pdf"));
    // Marker content, not a PDF: if the target were opened for writing at all, these ten bytes
    // would be gone.
    std::ofstream(dir / "alt.pdf") << std::string(10, 'x');
    const std::string message =
        test_support::failure_of_kind<NothingGainedError>([&] { compress_pdf(path("einmal.pdf"), path("alt.pdf")); });
    EXPECT_EQ(message.rfind("Die Datei ließ sich nicht weiter verkleinern (", 0), 0u) << message;
    EXPECT_NE(message.find(" KB). Es wurde nichts gespeichert."), std::string::npos) << message;
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), std::string(10, 'x'));
    // The sentence depends on the number of re-encoded images. With 0 it is given although the
    // file shrank; with the 1 of the earlier result it is empty.
    EXPECT_EQ(same_for_every_quality({.before = 2, .after = 1, .images_reencoded = 0}),
              "Kein Bild ließ sich verkleinern, daher ergibt jede Bildqualität dieselbe Datei.");
    EXPECT_EQ(same_for_every_quality(result), "");

    test_support::write_test_pdf(dir / "geheim.pdf", {.pages = 1, .user_password = "x"});
    // A file that needs a password to open is refused with its own error type, and the marker
    // bytes must outlast this failure too.
    EXPECT_THROW(compress_pdf(path("geheim.pdf"), path("alt.pdf")), ProtectedFileError);
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), std::string(10, 'x'));
}

// Whether every stream of `path` decodes, as a viewer reads it.
bool every_stream_decodes(const std::filesystem::path& path) {
    // Goes through all objects of the file, not just those reachable from a page, and stops at the
    // first stream that fails.
    QPDF pdf;
    pdf.processFile(path.c_str());
    // The decoded data is thrown away; only whether decoding succeeded matters.
    Pl_Discard discard;
    for (auto& object : pdf.getAllObjects()) {
        bool attempted = false;
        // The level "generalized" undoes general filters such as Flate, while JPEG data passes
        // through as it is. Whether a JPEG can be drawn is therefore left to the rendering checks.
        if (object.isStream() && !object.pipeStreamData(&discard, &attempted, 0, qpdf_dl_generalized, true))
            return false;
    }
    return true;
}

// A file that opens without a password but carries an owner password keeps it, and every
// stream of the compressed copy decodes: the older encryptions derive each object's key from
// its number, which compression changes.
TEST_F(CompressionTest, AFileWithAnOwnerPasswordOnlyStaysProtectedAndWholeForEachEncryption) {
    // Each round overwrites chef.pdf and klein.pdf, so the trace is needed to tell which revision
    // failed.
    for (int revision : {2, 3, 4}) {
        SCOPED_TRACE(revision);
        ImagePdf source;
        source.page(source.image("/DeviceRGB", 3));
        source.page(source.image("/DeviceGray", 1));
        source.write(dir / "chef.pdf", true, revision);
        compress_pdf(path("chef.pdf"), path("klein.pdf"), "niedrig");
        QPDF written;
        written.processFile(path("klein.pdf").c_str());
        EXPECT_TRUE(written.isEncrypted()) << "the owner password stays";
        EXPECT_TRUE(every_stream_decodes(dir / "klein.pdf"));
        // Streams can decode with a wrong key if no filter notices, so both pages are also
        // rendered and compared with the source.
        for (int page : {0, 1}) EXPECT_LT(mean_difference(dir / "chef.pdf", dir / "klein.pdf", page), 12) << page;
    }
}

// The written file is read back stream by stream: one that would not decode replaces nothing.
TEST_F(CompressionTest, AStreamThatWouldNotDecodeIsRefusedBeforeAnythingIsReplaced) {
    // Plain text in place of zlib data. The stated length below is correct, so the file's
    // structure is intact and only the content of this stream cannot be decoded.
    const std::string broken = "kein deflate";
    std::ofstream(dir / "kaputt.pdf", std::ios::binary) << test_support::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
         "<< /Length " + std::to_string(broken.size()) + " /Filter /FlateDecode >>\nstream\n" + broken +
             "\nendstream"},
        "/Root 1 0 R");
    std::ofstream(dir / "alt.pdf") << "alt";
    // The message names the target, not the source, because the check is made on the new file
    // before it takes the target's place.
    EXPECT_EQ(test_support::failure_of([&] { compress_pdf(path("kaputt.pdf"), path("alt.pdf")); }),
              "Die neue Datei „alt.pdf“ ließe sich nicht vollständig lesen: Ein Teil ihres Inhalts wäre unlesbar. Es "
              "wurde nichts gespeichert.");
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "alt");
}
#endif

// Covers a run in which MuPDF is not available: the file still gets smaller, through Flate alone.
TEST_F(CompressionTest, WithoutMuPdfOnlyTheStreamsAreCompressed) {
    ImagePdf source;
    source.page(source.image("/DeviceRGB", 3));
    source.write(dir / "bilder.pdf", false);
    // Read before the override, so that a build without MuPDF goes back to false and not to true.
    const bool saved = capabilities().mupdf;
    test_support::set_mupdf_available(false);
    const auto [before, after, reencoded] = compress_pdf(path("bilder.pdf"), path("out.pdf"));
    // Not an ASSERT, which would leave the test here and skip the restoring call below.
    EXPECT_EQ(reencoded, 0);
    test_support::set_mupdf_available(saved);
    EXPECT_EQ(after, std::filesystem::file_size(dir / "out.pdf"));
    const auto images = images_of(dir / "out.pdf");
    ASSERT_EQ(images.size(), 1u);
    // The raw samples were written without a filter, so this one comes from the compression
    // itself.
    EXPECT_EQ(images[0].filter, "/FlateDecode") << "the image is not re-encoded";
    // A missing source is reported by an exception, even with a valid output already at the target
    // path.
    EXPECT_THROW(compress_pdf(path("fehlt.pdf"), path("out.pdf")), std::runtime_error);
}

}  // namespace
}  // namespace ferolin
