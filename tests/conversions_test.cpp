/*
 * Runs the conversions between PDF and images and from PDF to text on small files made on the
 * spot, then reads the results back with independent means: PNG header bytes, the JPEG decoder and
 * QPDF. Helpers build the inputs byte by byte where a test needs a defect or a tag that an
 * ordinary writer would not produce. Most failure cases first put a marker into the target or
 * leave the folder empty, to show that a failed conversion changes nothing. Rendering tests need
 * MuPDF, image tests need vips, and the text test runs with each available library in turn.
 */
#include "ferolin/operations/image_pdf.h"
#include "ferolin/operations/conversions.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/operations/conventions.h"
#include "support/capabilities_override.h"
#include "support/fixtures.h"

#ifdef FEROLIN_WITH_MUPDF
#include <turbojpeg.h>
#endif
#ifdef FEROLIN_WITH_VIPS
#include <vips/vips8>
#endif

namespace ferolin {
namespace {

using test_support::failure_of;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_test_pdf;

// googletest builds a new fixture for each test, so each has its own folder and its own copies of
// the two sources: three labelled pages, and two pages that need a password to open.
class ConversionsTest : public ::testing::Test {
protected:
    // The probe comes first because tests read capabilities() to decide which library they can
    // use.
    void SetUp() override {
        probe_components();
        write_test_pdf(dir / "brief.pdf", {.pages = 3, .label_prefix = "B"});
        write_test_pdf(dir / "geheim.pdf", {.pages = 2, .user_password = "x"});
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
};

#ifdef FEROLIN_WITH_MUPDF

// A page showing one 400 x 300 colour JPEG; `damaged`: restart markers written over the middle of
// its compressed data, which the decoder warns about and shows as far as it can.
std::string jpeg_page_pdf(bool damaged) {
    constexpr int WIDTH = 400, HEIGHT = 300;
    std::vector<unsigned char> pixels(WIDTH * HEIGHT * 3);
    // The colours vary across the picture, so the compressed data is long enough for a break in
    // its middle to fall into image content. Column 200 of 400, for instance, gets red 127.
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            unsigned char* pixel = &pixels[(y * WIDTH + x) * 3];
            pixel[0] = static_cast<unsigned char>(x * 255 / WIDTH);
            pixel[1] = static_cast<unsigned char>(y * 255 / HEIGHT);
            pixel[2] = static_cast<unsigned char>((x + y) % 256);
        }
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means rows without padding. With a null buffer and no flags the library
    // allocates the output itself, which is why it has to be released with tjFree, after the bytes
    // have been copied.
    tjCompress2(encoder, pixels.data(), WIDTH, 0, HEIGHT, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
    std::string data(reinterpret_cast<char*>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(encoder);
    // Ten two-byte markers replace bytes in place, from the middle on. The length stays the same,
    // so the /Length written below is right for the damaged data too and the defect lies in the
    // JPEG alone.
    if (damaged)
        for (std::size_t i = data.size() / 2; i < data.size() / 2 + 20; i += 2) data.replace(i, 2, "\xFF\xD3");
    // An image fills the unit square; the matrix stretches it to 400 x 300 points at (100, 100),
    // well inside the 600 x 500 page.
    const std::string content = "q 400 0 0 300 100 100 cm /Im Do Q";
    // A body's place in the list is its object number: the page refers to the image as 4 and to
    // the content as 5, so a body inserted in between would shift these references.
    return test_support::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 500] /Resources << /XObject << /Im 4 0 R >> >> "
         "/Contents 5 0 R >>",
         "<< /Type /XObject /Subtype /Image /Width 400 /Height 300 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
         "/Filter /DCTDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
        "/Root 1 0 R");
}

// A damaged image is said in German with its page; the decoder's English stays unprinted.
TEST_F(ConversionsTest, ADamagedImageIsNamedWithItsPage) {
    // The sound image is the control: it must give no damaged pages and no such sentence in the
    // status.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        std::ofstream(path("foto.pdf"), std::ios::binary) << jpeg_page_pdf(damaged);
        const std::filesystem::path folder = dir / (damaged ? "kaputt" : "heil");
        std::filesystem::create_directory(folder);
        // Capturing has to start before the export, as the decoder's warnings would go to stderr
        // while the page is drawn.
        testing::internal::CaptureStderr();
        const ExportedImages exported = pdf_to_images(path("foto.pdf"), folder.string(), "png", 30);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Pages are counted from 1 and the sound image leaves the list empty.
        EXPECT_EQ(exported.damaged_images, damaged ? std::vector<int>{1} : std::vector<int>{});
        const std::string status = images_status(exported, "png", folder.string());
        // Compared with `damaged` instead of just being expected, so the sentence must appear for
        // the broken image and must be absent for the sound one.
        EXPECT_EQ(status.find("Auf Seite 1 ist ein Bild beschädigt und nur zum Teil zu sehen.") != std::string::npos,
                  damaged)
            << status;
    }
}

// `components` counts colour channels including alpha, so 3 means RGB without transparency.
struct ImageFacts {
    int width, height, components;
};

// Width, height and colour components of a PNG (from its header) or a JPEG.
ImageFacts facts_of(const std::filesystem::path& file) {
    const std::string bytes = read_bytes(file);
    if (bytes.rfind("\x89PNG", 0) == 0) {
        // The cast keeps bytes of 128 and more from becoming negative, which would spoil the
        // shifts below.
        const auto at = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
        // Width and height are stored with the highest byte first: 00 00 04 D8 gives 4 * 256 + 216
        // = 1240.
        const int width = at(16) << 24 | at(17) << 16 | at(18) << 8 | at(19);
        const int height = at(20) << 24 | at(21) << 16 | at(22) << 8 | at(23);
        // The byte at 25 is the PNG colour type: 2 is RGB, 6 RGB with alpha, 0 grey. Other types
        // give 0 and so fail a comparison with 3.
        const int components = at(25) == 2 ? 3 : at(25) == 6 ? 4 : at(25) == 0 ? 1 : 0;
        return {width, height, components};
    }
    // Whatever is not a PNG is taken for a JPEG; reading its header is enough, no pixels are
    // decoded.
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colours = 0;
    tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &width, &height,
                        &subsampling, &colours);
    tjDestroy(decoder);
    return {width, height, colours == TJCS_YCbCr || colours == TJCS_RGB ? 3 : 1};
}

// Keys are accepted in any mix of case, and "jpeg" also yields files ending in .jpg. The expected
// 1240 x 1754 pixels are an A4 page at 150 pixels per inch; the page rotated by 90 degrees must
// come out with the sides exchanged.
TEST_F(ConversionsTest, PagesBecomeOpaqueUprightImagesAtTheirResolution) {
    write_test_pdf(dir / "quer.pdf", {.pages = 1, .rotate = 90});
    struct Case {
        const char* key;
        const char* input;
        const char* file;
        int width, height;
    };
    const Case cases[] = {
        {"png", "brief.pdf", "brief_Seite_002.png", 1240, 1754},
        {"PNG", "brief.pdf", "brief_Seite_003.png", 1240, 1754},
        {"jpg", "brief.pdf", "brief_Seite_001.jpg", 1240, 1754},
        {"JPEG", "brief.pdf", "brief_Seite_003.jpg", 1240, 1754},
        {"Jpeg", "quer.pdf", "quer_Seite_001.jpg", 1754, 1240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // One folder per key, so that a file left by an earlier case cannot stand in for a missing
        // one.
        const std::filesystem::path folder = dir / c.key;
        std::filesystem::create_directory(folder);
        EXPECT_EQ(pdf_to_images(path(c.input), folder.string(), c.key).pages, c.input == std::string("brief.pdf") ? 3 : 1);
        const ImageFacts image = facts_of(folder / c.file);
        // One pixel of tolerance allows for rounding the page size to whole pixels.
        EXPECT_NEAR(image.width, c.width, 1);
        EXPECT_NEAR(image.height, c.height, 1);
        EXPECT_EQ(image.components, 3) << "RGB without alpha";
    }
    // The source does not exist either, so getting the format message shows that the format is
    // checked before the file is read. The key is quoted in lower case.
    EXPECT_EQ(test_support::failure_of_kind<InvalidInputError>([&] { pdf_to_images(path("fehlt.pdf"), path("."), "GIF"); }),
              "Ungültiges Bildformat: gif");
    std::filesystem::create_directory(dir / "leer");
    EXPECT_EQ(test_support::failure_of_kind<ProtectedFileError>(
                  [&] { pdf_to_images(path("geheim.pdf"), (dir / "leer").string(), "png"); }),
              "Datei ist passwortgeschützt.");
    // A protected file must be refused before any image is created.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "leer"));
}

#endif

// A copy of `source` whose page `blank` (1-based) has no content at all.
void blank_page(const std::filesystem::path& source, int blank, const std::filesystem::path& target) {
    // Only the page's content is exchanged for an empty stream; the page itself stays, so the page
    // count does not change. `blank` must be at least 1 and at most the page count, otherwise at()
    // throws. QPDF still reads from the source while writing, so the target has to be another
    // file.
    QPDF pdf;
    pdf.processFile(source.c_str());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    pages.at(blank - 1).getObjectHandle().replaceKey("/Contents", pdf.newStream(std::string()));
    QPDFWriter writer(pdf, target.c_str());
    writer.write();
}

// Both libraries must produce the same layout: a heading per page, an empty line after each part,
// and a placeholder where a page has no text. The blanked page 2 therefore counts among the 3
// pages and also as the 1 without text.
TEST_F(ConversionsTest, TextFileHasOneSeparatedPartPerPageWithEitherLibrary) {
    // The octal escapes 374 and 337 are ü and ß in a single-byte encoding; the search for "Grüße"
    // below shows that they arrive as UTF-8.
    write_test_pdf(dir / "text.pdf",
                   {.pages = 3, .label_prefix = "S", .extra_content = "BT /F1 12 Tf 72 600 Td (Gr\\374\\337e) Tj ET\n"});
    blank_page(dir / "text.pdf", 2, dir / "luecke.pdf");
    const bool saved = capabilities().mupdf;
    for (const bool mupdf : {true, false}) {
        // Without MuPDF in the build only the second pass runs.
        if (mupdf && !capabilities().mupdf) continue;
        SCOPED_TRACE(mupdf ? "MuPDF" : "poppler");
        test_support::set_mupdf_available(mupdf);
        const ExtractedText extracted = extract_text_from_pdf(path("luecke.pdf"), path("out.txt"));
        EXPECT_EQ(extracted.pages, 3);
        EXPECT_EQ(extracted.without_text, 1);
        EXPECT_EQ(text_status(extracted, "out.txt"),
                  "Erfolg: Text aus 3 Seite(n) exportiert, gespeichert unter out.txt. 1 Seite(n) ohne Text, "
                  "vermutlich gescannt.");
        // Put back as soon as the calls that depend on it are done, so that the next pass and
        // later tests see the real state.
        test_support::set_mupdf_available(saved);
        const std::string text = read_bytes(dir / "out.txt");
        EXPECT_EQ(text.rfind("--- Seite 1 ---\nS1", 0), 0u) << text;
        EXPECT_NE(text.find("Grüße"), std::string::npos) << "UTF-8, letters kept";
        // Searching for the whole stretch from the end of page 1 to the label of page 3 fixes the
        // order and the empty lines, not just the presence of the placeholder.
        EXPECT_NE(text.find("\n\n--- Seite 2 ---\n[Seite 2: kein Text – vermutlich eine gescannte Seite]\n\n"
                            "--- Seite 3 ---\nS3"),
                  std::string::npos)
            << "a page without text says so:\n" << text;
        EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_NE(text.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";
    }
    // An existing target must survive a failed export, so the file may not be emptied before the
    // source has been opened.
    std::ofstream(dir / "alt.txt") << "keep me";
    EXPECT_EQ(failure_of([&] { extract_text_from_pdf(path("geheim.pdf"), path("alt.txt")); }),
              "Datei ist passwortgeschützt.");
    EXPECT_EQ(read_bytes(dir / "alt.txt"), "keep me");
}

#ifdef FEROLIN_WITH_VIPS

// What the written PDF holds for one page: its size and the image it shows.
struct PageImage {
    // In points, from the media box, not in pixels.
    double width, height;
    // `filter` stays empty when the stream has no filter or gives it as an array and not as a
    // single name.
    std::string colour_space, filter;
    bool soft_mask;
};

std::vector<PageImage> page_images(const std::filesystem::path& file) {
    QPDF pdf;
    pdf.processFile(file.c_str());
    std::vector<PageImage> result;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        const auto box = page.getMediaBox().getArrayAsRectangle();
        // Takes the first image of the page and relies on there being one, so the function suits
        // only PDFs with a picture on every page.
        auto image = page.getImages().begin()->second.getDict();
        result.push_back({box.urx - box.llx, box.ury - box.lly, image.getKey("/ColorSpace").getName(),
                          image.getKey("/Filter").isName() ? image.getKey("/Filter").getName() : "",
                          image.hasKey("/SMask")});
    }
    return result;
}

// A stored resolution sets the page size when it is plausible; otherwise a pixel becomes a point.
// The second half shows that a JPEG, even where its data could be taken over unread, is checked
// for completeness first.
TEST_F(ConversionsTest, PagesHaveTheImagesStoredSizeAndDamagedJpegsAreRefused) {
    // Black times 1 plus 200 is an even grey. The calculation yields floating-point pixels, hence
    // the cast back to bytes before saving.
    const vips::VImage grey = vips::VImage::black(600, 300).linear(1, 200).cast(VIPS_FORMAT_UCHAR);
    // vips keeps resolution in pixels per millimetre, so 300 dpi is stored as 300 / 25.4 = 11.81.
    // Only the header changes, the pixels remain the same.
    const auto at = [&](double dpi) {
        return grey.copy(vips::VImage::option()->set("xres", dpi / 25.4)->set("yres", dpi / 25.4));
    };
    at(300).jpegsave(path("scan300.jpg").c_str());
    at(300).pngsave(path("scan300.png").c_str());
    at(150).tiffsave(path("scan150.tif").c_str());
    at(10).pngsave(path("zehn.png").c_str());     // implausible: one point per pixel
    at(5000).pngsave(path("riesig.png").c_str());  // implausible too
    const std::vector<std::string> list = {path("scan300.jpg"), path("scan300.png"), path("scan150.tif"),
                                           path("zehn.png"), path("riesig.png")};
    ASSERT_EQ(images_to_pdf(list, path("scans.pdf")), 5);
    const auto pages = page_images(dir / "scans.pdf");
    // In the order of `list`. At 300 dpi, 600 pixels are 600 * 72 / 300 = 144 points; at 150 dpi
    // they are 288. For 10 and 5000 dpi the page has 600 x 300 points, the pixel count itself.
    const std::pair<double, double> sizes[] = {{144, 72}, {144, 72}, {288, 144}, {600, 300}, {600, 300}};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        EXPECT_NEAR(pages.at(i).width, sizes[i].first, 0.01) << list[i];
        EXPECT_NEAR(pages.at(i).height, sizes[i].second, 0.01) << list[i];
    }

    // A JPEG cut short would be embedded as it is and show a partly blank page.
    const std::string whole = read_bytes(dir / "scan300.jpg");
    // Half the bytes still hold a valid start with the header, so only decoding to the end can
    // reveal the loss.
    std::ofstream(dir / "halb.jpg", std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::ofstream(dir / "alt.pdf") << "keep me";
    EXPECT_EQ(test_support::failure_of([&] { images_to_pdf({path("halb.jpg")}, path("alt.pdf")); })
                  .rfind("Die Bilddatei „halb.jpg“ konnte nicht gelesen werden", 0),
              0u);
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "keep me");
}

// An 8-bit BMP of 4 x 2 pixels with a colour table of 252 colours; `pixels_at` says where its
// pixel rows begin (1,062 bytes in, after the table, when sound).
std::string palette_bmp(std::uint32_t pixels_at) {
    // Writes a number with its lowest byte first, as BMP wants it: 1062 in four bytes is 26 04 00
    // 00.
    const auto number = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
        return out;
    };
    // 1062 is 14 bytes of file header, 40 of image header and 252 colours of 4 bytes each. The 8
    // bytes on top are two rows of four pixels, which need no padding. Only the last field follows
    // `pixels_at`; the sizes stay those of the sound file.
    std::string bmp = "BM" + number(1062 + 8, 4) + number(0, 4) + number(pixels_at, 4);
    // The fields have fixed places and widths, so none can be left out. The 252 near the end is
    // the number of colours, from which a reader works out where the table stops.
    bmp += number(40, 4) + number(4, 4) + number(2, 4) + number(1, 2) + number(8, 2) + number(0, 4) +
           number(8, 4) + number(2835, 4) + number(2835, 4) + number(252, 4) + number(0, 4);
    for (int i = 0; i < 252; ++i) bmp += number(i == 1 ? 0 : 0xffffff, 4);  // colour 1 black, the rest white
    return bmp + std::string(8, '\1');                                       // every pixel black
}

// The two files differ in a single field. An offset of 54 is 14 + 40, exactly where the colour
// table begins, so colours would be read as pixels. The sound file is converted first, to show
// that the refusal is due to the offset and not to the rest of the hand-made BMP.
TEST_F(ConversionsTest, ABmpWhosePixelsBeginInItsColourTableIsRefused) {
    std::ofstream(dir / "gut.bmp", std::ios::binary) << palette_bmp(1062);
    std::ofstream(dir / "versetzt.bmp", std::ios::binary) << palette_bmp(54);
    EXPECT_EQ(images_to_pdf({path("gut.bmp")}, path("gut.pdf")), 1);
    EXPECT_EQ(failure_of([&] { images_to_pdf({path("versetzt.bmp")}, path("versetzt.pdf")); }),
              "Die Bilddatei „versetzt.bmp“ ist fehlerhaft: Ihre Bildpunkte sollen mitten in der Farbtabelle "
              "beginnen. Sie wird nicht eingefügt; bitte das Bild in einem Bildprogramm neu speichern.");
    EXPECT_FALSE(std::filesystem::exists(dir / "versetzt.pdf"));
}

// An uncompressed 8-bit grey TIFF of `width` x `height` pixels with the orientation tag given.
std::string grey_tiff(int width, int height, const std::vector<unsigned char>& pixels, int orientation) {
    const auto number = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
        return out;
    };
    // Entries must stand in ascending order of their tags. The 0 for tag 273, the position of the
    // pixels, is a placeholder filled in below, since it depends on the number of entries. Tag 278
    // equals the height, so all rows form one strip.
    const std::pair<int, std::uint32_t> tags[] = {{256, width}, {257, height}, {258, 8},   {259, 1},
                                                  {262, 1},     {273, 0},      {274, orientation},
                                                  {277, 1},     {278, height}, {279, std::uint32_t(pixels.size())}};
    // Header, entry count, ten entries of 12 bytes and the closing link: 8 + 2 + 120 + 4 = 134.
    // The pixels start directly behind, so a new tag moves them without further changes.
    const std::uint32_t data_at = 8 + 2 + 12 * std::size(tags) + 4;
    // The zero byte is added separately because a string literal would end there. The 8 places the
    // directory right behind the header.
    std::string tiff = "II*" + std::string(1, '\0') + number(8, 4) + number(std::size(tags), 2);
    for (const auto& [tag, value] : tags) {
        const bool is_short = tag == 258 || tag == 259 || tag == 262 || tag == 274 || tag == 277;
        // Each entry has four bytes for its value. A short value (type 3) takes the first two and
        // is padded with two zeros; a long one (type 4) fills them all.
        tiff += number(tag, 2) + number(is_short ? 3 : 4, 2) + number(1, 4) +
                (is_short ? number(value, 2) + number(0, 2) : number(tag == 273 ? data_at : value, 4));
    }
    // The four zeros say that no further directory, and so no second image, follows.
    return tiff + number(0, 4) + std::string(pixels.begin(), pixels.end());
}

// A TIFF's orientation tag is applied as a photo's is: the mark stored at the raster's first pixel,
// and its neighbour, show where each of the eight orientations puts them. A TIFF whose pixels do
// not decode whole is refused.
TEST_F(ConversionsTest, TiffOrientationsGiveUprightPagesAndBrokenFaxDataIsRefused) {
    // Unequal sides, so that an exchange of width and height cannot go unnoticed.
    constexpr int W = 4, H = 3;
    std::vector<unsigned char> stored(W * H, 255);
    stored[0] = 0;    // mark A, the first pixel
    stored[1] = 128;  // mark B, its right neighbour
    // One mark would show only which corner the first pixel goes to; the second also shows which
    // way the row runs, which tells rotations from mirrorings. For orientation 6, A is seen at (2,
    // 0) and B at (2, 1): the stored top row runs down the right edge of a page 3 wide and 4 tall.
    struct Case {
        int orientation;
        int ax, ay, bx, by;  // where A and B are seen, in the upright page of w x h pixels
    };
    // For 5 to 8 the page is H wide and W tall.
    const Case cases[] = {
        {1, 0, 0, 1, 0},         {2, W - 1, 0, W - 2, 0},         {3, W - 1, H - 1, W - 2, H - 1},
        {4, 0, H - 1, 1, H - 1}, {5, 0, 0, 0, 1},                 {6, H - 1, 0, H - 1, 1},
        {7, H - 1, W - 1, H - 1, W - 2}, {8, 0, W - 1, 0, W - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        std::ofstream(dir / "scan.tif", std::ios::binary) << grey_tiff(W, H, stored, c.orientation);
        // The same file name each time: an image changed since it was last read is read anew.
        ASSERT_EQ(images_to_pdf({path("scan.tif")}, path("scan.pdf")), 1);
        QPDF pdf;
        pdf.processFile(path("scan.pdf").c_str());
        auto xobject = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getImages().begin()->second;
        const int width = xobject.getDict().getKey("/Width").getIntValueAsInt();
        // Asserted, because a wrong width would make the index computed below point at other
        // pixels.
        ASSERT_EQ(width, c.orientation >= 5 ? H : W);
        const auto pixels = xobject.getStreamData(qpdf_dl_generalized);
        // 12 bytes mean one grey byte per pixel without row padding, which the index y * width + x
        // requires. In orientation 6 mark A is then byte 2 and mark B byte 1 * 3 + 2 = 5.
        ASSERT_EQ(pixels->getSize(), std::size_t{W * H});
        const auto at = [&](int x, int y) { return pixels->getBuffer()[y * width + x]; };
        EXPECT_EQ(at(c.ax, c.ay), 0);
        EXPECT_EQ(at(c.bx, c.by), 128);
    }

    // A fax-coded scan whose data breaks off: the decoder only warns, and would leave the rest of
    // the page blank.
    vips::VImage page = vips::VImage::black(200, 100).linear(1, 255).cast(VIPS_FORMAT_UCHAR).copy_memory();
    // Painting changes pixels in place, so the page was copied to memory of its own first. The
    // black bar gives the fax coder something other than blank rows.
    page.draw_rect({0}, 20, 20, 150, 40, vips::VImage::option()->set("fill", true));
    // This fax compression codes only black and white, so the image is saved with one bit per
    // pixel.
    page.tiffsave(path("fax.tif").c_str(), vips::VImage::option()
                                               ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_CCITTFAX4)
                                               ->set("bitdepth", 1));
    std::string fax = read_bytes(dir / "fax.tif");
    // Bytes 4 to 7 hold the position of the directory, lowest byte first; two of them suffice for
    // so small a file. The assertion stops the test if the value does not lie within the file.
    const std::size_t directory = static_cast<unsigned char>(fax[4]) | static_cast<unsigned char>(fax[5]) << 8;
    ASSERT_LT(directory, fax.size());
    // The coded rows lie between the 8-byte header and the directory. The first third is kept, so
    // decoding starts normally, and the directory stays intact, so the file still opens. With a
    // directory at 308, bytes 108 to 303 would be wiped.
    std::fill(fax.begin() + 8 + (directory - 8) / 3, fax.begin() + directory - 4, '\0');
    std::ofstream(dir / "fax.tif", std::ios::binary) << fax;
    EXPECT_EQ(failure_of([&] { images_to_pdf({path("fax.tif")}, path("fax.pdf")); }),
              "Die Bilddatei „fax.tif“ konnte nicht gelesen werden: Sie ist beschädigt oder in einer Form gespeichert, "
              "die Ferolin nicht lesen kann. Öffnen Sie das Bild in einem Bildprogramm und speichern Sie es neu.");
    EXPECT_FALSE(std::filesystem::exists(dir / "fax.pdf"));
}

// Covers what is stored differently inside the PDF: a JPEG that needs no turning keeps its own
// compression, a turned one does not, and transparency moves into a soft mask. All images show
// even colours, since the checks concern size and storage, not content.
TEST_F(ConversionsTest, EachKindOfImageBecomesOneUprightPage) {
    // The calculation yields floating-point pixels, so they are cast back to bytes and marked as
    // sRGB for the writers.
    const vips::VImage rgb = vips::VImage::black(40, 30, vips::VImage::option()->set("bands", 3)).linear(1, 90)
                                 .cast(VIPS_FORMAT_UCHAR).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    rgb.pngsave(path("rgb.png").c_str());
    rgb.extract_band(0).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W)).pngsave(path("grau.png").c_str());
    rgb.pngsave(path("palette.png").c_str(), vips::VImage::option()->set("palette", true));
    // A fourth band of constant 128 serves as half-transparent alpha; this is the one case that
    // expects a soft mask.
    rgb.bandjoin(vips::VImage::black(40, 30).linear(1, 128).cast(VIPS_FORMAT_UCHAR)).pngsave(path("rgba.png").c_str());
    rgb.colourspace(VIPS_INTERPRETATION_RGB16).pngsave(path("tief.png").c_str());
    rgb.jpegsave(path("foto.jpg").c_str());
    rgb.crop(0, 0, 4, 3).jpegsave(path("winzig.jpg").c_str());
    // The tag is set on a copy, so that the images saved from `rgb` afterwards do not carry it.
    vips::VImage turned = rgb.copy();
    // Orientation 6 asks for a quarter turn, so the 40 x 30 pixels have to give a page of 30 x 40.
    turned.set(VIPS_META_ORIENTATION, 6);
    turned.jpegsave(path("hochkant.jpg").c_str());
    rgb.tiffsave(path("scan.tif").c_str());
    struct Case {
        const char* file;
        double width, height;
        const char* colour_space;
        // `own_jpeg` stands for the filter /DCTDecode on the page's image; without it the pixels
        // were stored in another way.
        bool own_jpeg, soft_mask;
    };
    const Case cases[] = {
        {"rgb.png", 40, 30, "/DeviceRGB", false, false},   {"grau.png", 40, 30, "/DeviceGray", false, false},
        {"palette.png", 40, 30, "/DeviceRGB", false, false}, {"rgba.png", 40, 30, "/DeviceRGB", false, true},
        {"tief.png", 40, 30, "/DeviceRGB", false, false},  {"foto.jpg", 40, 30, "/DeviceRGB", true, false},
        {"hochkant.jpg", 30, 40, "/DeviceRGB", false, false}, {"scan.tif", 40, 30, "/DeviceRGB", false, false},
        {"winzig.jpg", 4, 3, "/DeviceRGB", true, false},
    };
    std::vector<std::string> list;
    for (const Case& c : cases) list.push_back(path(c.file));
    // A repeated image must not be merged into one page, and the last check below shows that the
    // repeat is stored as JPEG as well.
    list.push_back(path("foto.jpg"));  // the same image twice gives two pages
    EXPECT_EQ(images_to_pdf(list, path("alle.pdf")), static_cast<int>(list.size()));
    const auto pages = page_images(dir / "alle.pdf");
    ASSERT_EQ(pages.size(), list.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        // Exact comparison works here because each pixel becomes one point, with no division by a
        // resolution.
        EXPECT_EQ(pages[i].width, cases[i].width);
        EXPECT_EQ(pages[i].height, cases[i].height);
        EXPECT_EQ(pages[i].colour_space, cases[i].colour_space);
        EXPECT_EQ(pages[i].filter == "/DCTDecode", cases[i].own_jpeg);
        EXPECT_EQ(pages[i].soft_mask, cases[i].soft_mask);
    }
    EXPECT_EQ(pages.back().filter, "/DCTDecode");

    // The first bytes are a PNG's signature, so the file passes for one by its beginning and fails
    // only when it is decoded.
    std::ofstream(dir / "kaputt.png") << "\x89PNG\r\n\x1a\n kein Bild";
    std::ofstream(dir / "alt.pdf") << "keep me";
    // The broken image comes after a sound one, so the failure strikes when part of the work is
    // done; the old target must still be untouched.
    const std::string failure = failure_of([&] { images_to_pdf({path("rgb.png"), path("kaputt.png")}, path("alt.pdf")); });
    EXPECT_EQ(failure.rfind("Die Bilddatei „kaputt.png“ konnte nicht gelesen werden", 0), 0u) << failure;
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "keep me");
    // An empty list is refused with its own message and does not produce a PDF without pages.
    EXPECT_EQ(failure_of([&] { images_to_pdf({}, path("alt.pdf")); }), "Es wurden keine Bilddateien ausgewählt.");
}

#endif

}  // namespace
}  // namespace ferolin
