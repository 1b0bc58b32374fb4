// Text recognition on a scanned letter made here: German text with umlauts, ß, €, dates and
// amounts, printed, rendered at 300 dpi in grey with specks and a slight skew, and one page
// turned by a quarter. The searchable copy must read as the letter does, in poppler and MuPDF
// alike, with its words where the ink is.
#include "ferolin/operations/recognition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/base/capabilities.h"
#include "ferolin/mupdf/mupdf_document.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/operations/conversions.h"
#include "support/fixtures.h"

namespace ferolin {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> LETTER = {
    "Sehr geehrte Frau Müller,",
    "wir bestätigen den Eingang Ihrer Zahlung über 1.234,56 €",
    "vom 12.03.2026. Größere Beträge prüfen wir gesondert.",
    "Bitte überweisen Sie die übrigen 89,90 € bis zum 30.04.2026.",
    "Mit freundlichen Grüßen",
    "Ihr Finanzamt Köln",
};
constexpr double FIRST_LINE = 160, LINE_STEP = 24, LEFT = 72, FONT_SIZE = 15;  // in page space

// The letter as a printed page: Helvetica in WinAnsi, one line after the other.
void write_printed_letter(const fs::path& path) {
    QPDF pdf;
    pdf.emptyPDF();
    std::string content = "BT /F1 " + std::to_string(FONT_SIZE) + " Tf";
    for (std::size_t i = 0; i < LETTER.size(); ++i) {
        // UTF-8 to WinAnsi for the few letters used here.
        std::string win_ansi;
        for (std::size_t at = 0; at < LETTER[i].size(); ++at) {
            const auto c = static_cast<unsigned char>(LETTER[i][at]);
            if (c < 0x80) {
                win_ansi += static_cast<char>(c);
            } else if (c == 0xC3) {
                win_ansi += static_cast<char>(static_cast<unsigned char>(LETTER[i][++at]) + 0x40);
            } else if (c == 0xE2) {  // the euro sign, E2 82 AC
                at += 2;
                win_ansi += '\x80';
            }
        }
        const double y = 842 - (FIRST_LINE + LINE_STEP * i);
        content += " 1 0 0 1 " + std::to_string(LEFT) + " " + std::to_string(y) + " Tm (" + win_ansi + ") Tj";
    }
    content += " ET\n";
    auto font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 595 842] /Resources << /Font << >> >> >>"));
    page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
    page.replaceKey("/Contents", pdf.newStream(content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

struct Grey {
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
};

// The first page of `path` at 300 dpi in grey.
Grey scanned(const fs::path& path) {
    MuContext context;
    MuDocument document(context, path.string());
    MuPage page = document.load_page(0);
    const auto pixmap = page.render(300 / 72.0);
    Grey grey{{}, pixmap->w, pixmap->h};
    grey.pixels.resize(static_cast<std::size_t>(grey.width) * grey.height);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x) {
            const unsigned char* rgb = pixmap->samples + y * pixmap->stride + 3 * x;
            grey.pixels[y * grey.width + x] = static_cast<unsigned char>((rgb[0] + rgb[1] + rgb[2]) / 3);
        }
    return grey;
}

// Specks of dust (one pixel in 300 darkened) and a skew of half a degree, as a scanner leaves them.
Grey as_from_scanner(const Grey& page) {
    Grey scan{std::vector<unsigned char>(page.pixels.size(), 255), page.width, page.height};
    const double slope = std::tan(0.5 * M_PI / 180);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const int from_y = y + static_cast<int>(std::lround((x - page.width / 2) * slope));
            if (from_y >= 0 && from_y < page.height) scan.pixels[y * page.width + x] = page.pixels[from_y * page.width + x];
        }
    std::uint32_t seed = 12345;
    for (auto& pixel : scan.pixels) {
        seed = seed * 1664525 + 1013904223;
        if (seed % 300 == 0) pixel = static_cast<unsigned char>(pixel / 3);
    }
    return scan;
}

// The page turned a quarter clockwise, as a sheet put into the scanner sideways.
Grey turned_clockwise(const Grey& page) {
    Grey turned{std::vector<unsigned char>(page.pixels.size()), page.height, page.width};
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) turned.pixels[x * turned.width + (page.height - 1 - y)] = page.pixels[y * page.width + x];
    return turned;
}

// A PDF with one scanned page per raster, each image at 300 dpi filling its page.
void write_scans(const fs::path& path, const std::vector<Grey>& scans) {
    QPDF pdf;
    pdf.emptyPDF();
    for (const Grey& scan : scans) {
        const double width = scan.width * 72.0 / 300, height = scan.height * 72.0 / 300;
        auto image = pdf.newStream(std::string(scan.pixels.begin(), scan.pixels.end()));
        image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width " + std::to_string(scan.width) +
                                                  " /Height " + std::to_string(scan.height) +
                                                  " /ColorSpace /DeviceGray /BitsPerComponent 8 >>"));
        auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
            "] /Resources << /XObject << >> >> >>"));
        page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
        page.replaceKey("/Contents", pdf.newStream("q " + std::to_string(width) + " 0 0 " + std::to_string(height) +
                                                   " 0 0 cm /Im0 Do Q\n"));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.setCompressStreams(true);
    writer.write();
}

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// Edits (insertions, deletions, replacements) from `read` to `known`, per letter of `known`.
double character_error_rate(const std::string& read, const std::string& known) {
    const std::u32string a(read.begin(), read.end()), b(known.begin(), known.end());
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(previous, current);
    }
    return static_cast<double>(previous[b.size()]) / static_cast<double>(b.size());
}

std::string poppler_text(const fs::path& path, int page) {
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
    const std::unique_ptr<poppler::page> read(document->create_page(page));
    const auto utf8 = read->text().to_utf8();
    return std::string(utf8.begin(), utf8.end());
}

class RecognitionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        probe_components();
        if (!capabilities().ocr) return;
        write_printed_letter(folder() / "gedruckt.pdf");
        const Grey scan = as_from_scanner(scanned(folder() / "gedruckt.pdf"));
        const Grey blank = as_from_scanner(Grey{std::vector<unsigned char>(scan.pixels.size(), 255), scan.width, scan.height});
        write_scans(folder() / "brief.pdf", {scan, turned_clockwise(scan), blank});
        result = recognize_text((folder() / "brief.pdf").string(), (folder() / "lesbar.pdf").string());
    }
    void SetUp() override {
        if (!capabilities().ocr) GTEST_SKIP() << "text recognition is not there";
    }
    static fs::path folder() {
        static test_support::TempDir dir;
        return dir.path();
    }
    static RecognitionResult result;
};

RecognitionResult RecognitionTest::result;

TEST_F(RecognitionTest, TheScannedLetterReadsAsItWasPrinted) {
    EXPECT_EQ(result.pages, 3);
    EXPECT_EQ(result.recognized, 2) << "the blank page has nothing to read";
    EXPECT_EQ(result.had_text, 0);
    const std::string known = joined(words_of(joined(LETTER)));
    for (int page : {0, 1}) {
        SCOPED_TRACE(page == 0 ? "upright" : "turned in the scanner");
        const std::string read = joined(words_of(poppler_text(folder() / "lesbar.pdf", page)));
        EXPECT_LT(character_error_rate(read, known), 0.02) << read;
    }
    EXPECT_EQ(recognition_status(result, "lesbar.pdf"), "Text auf 2 von 3 Seite(n) erkannt, gespeichert unter lesbar.pdf");
}

TEST_F(RecognitionTest, PopplerAndMuPdfReadTheSameWordsInTheSameOrder) {
    test_support::TempDir dir;
    extract_text_from_pdf((folder() / "lesbar.pdf").string(), (dir / "mupdf.txt").string(), nullptr, false);
    const std::string mupdf = test_support::read_bytes(dir / "mupdf.txt");
    const std::string first_page = mupdf.substr(0, mupdf.find("--- Seite 2 ---"));
    auto mupdf_words = words_of(first_page);
    mupdf_words.erase(mupdf_words.begin(), mupdf_words.begin() + 4);  // "--- Seite 1 ---"
    EXPECT_EQ(mupdf_words, words_of(poppler_text(folder() / "lesbar.pdf", 0)));
}

// Each line of the text layer lies where its line was printed, within a few points.
TEST_F(RecognitionTest, WordsLieOverTheirInk) {
    MuContext context;
    MuDocument document(context, (folder() / "lesbar.pdf").string());
    MuPage page = document.load_page(0);
    const auto lines = page.text_lines();
    ASSERT_EQ(lines.size(), LETTER.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double baseline = FIRST_LINE + LINE_STEP * i;
        EXPECT_NEAR(lines[i].x0, LEFT, 4) << i;
        EXPECT_LT(lines[i].y0, baseline) << i;
        EXPECT_GT(lines[i].y1, baseline - FONT_SIZE * 0.7) << i;
        EXPECT_NEAR((lines[i].y0 + lines[i].y1) / 2, baseline - FONT_SIZE * 0.35, 6) << i;
    }
}

TEST_F(RecognitionTest, PagesWithTextStayAndTextExportReadsTheScans) {
    test_support::TempDir dir;
    // Already searchable: nothing is read again.
    const RecognitionResult again = recognize_text((folder() / "lesbar.pdf").string(), (dir / "nochmal.pdf").string());
    EXPECT_EQ(again.had_text, 2);
    EXPECT_EQ(again.recognized, 0);
    const ExtractedText text =
        extract_text_from_pdf((folder() / "brief.pdf").string(), (dir / "brief.txt").string(), nullptr, true);
    EXPECT_EQ(text.recognized, 2);
    EXPECT_EQ(text.without_text, 1);
    const std::string written = test_support::read_bytes(dir / "brief.txt");
    EXPECT_NE(written.find("Finanzamt Köln"), std::string::npos) << written;
    EXPECT_NE(written.find("[Seite 3: kein Text erkannt]"), std::string::npos) << written;
    EXPECT_EQ(text_status(text, "brief.txt"),
              "Erfolg: Text aus 3 Seite(n) exportiert, gespeichert unter brief.txt. 2 Seite(n) mit Texterkennung "
              "gelesen. Auf 1 Seite(n) wurde kein Text erkannt.");
}

}  // namespace
}  // namespace ferolin
