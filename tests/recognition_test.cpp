// Text recognition on a scanned letter made here (support/scan_fixture.h), upright, turned by a
// quarter, and a blank page. The searchable copy must read as the letter does, in poppler and MuPDF
// alike, with its words where the ink is.
#include "ferolin/operations/recognition.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "ferolin/base/capabilities.h"
#include "ferolin/base/job.h"
#include "ferolin/mupdf/mupdf_document.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/operations/conversions.h"
#include "ferolin/operations/stamping.h"
#include "support/fixtures.h"
#include "support/scan_fixture.h"

namespace ferolin {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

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

// Records how far each page came, as the window would show it.
class PageProgressJob : public Job {
public:
    void progress(const char*, int done, int, Unit unit) override {
        if (unit == Unit::pages) page = done;
    }
    bool cancelled() const override { return false; }
    void page_progress(int percent) override { percents.emplace_back(page, percent); }

    int page = 0;
    std::vector<std::pair<int, int>> percents;  // page index, percent
};

class RecognitionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        probe_components();
        if (!capabilities().ocr) return;
        write_printed_letter(folder() / "gedruckt.pdf");
        const Grey scan = as_from_scanner(scanned(folder() / "gedruckt.pdf"));
        const Grey blank = as_from_scanner(blank_like(scan));
        write_scans(folder() / "brief.pdf", {scan, turned_clockwise(scan), blank});
        result = recognize_text((folder() / "brief.pdf").string(), (folder() / "lesbar.pdf").string(), {},
                                &job);
    }
    void SetUp() override {
        if (!capabilities().ocr) GTEST_SKIP() << "text recognition is not there";
    }
    static fs::path folder() {
        static test_support::TempDir dir;
        return dir.path();
    }
    static RecognitionResult result;
    static PageProgressJob job;
};

RecognitionResult RecognitionTest::result;
PageProgressJob RecognitionTest::job;

// A page that takes long is no long silence: the job hears how far each scanned page has come,
// rising within the page.
TEST_F(RecognitionTest, EachScannedPageTellsHowFarItHasCome) {
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        std::vector<int> percents;
        for (const auto& [on, percent] : job.percents)
            if (on == page) percents.push_back(percent);
        ASSERT_GE(percents.size(), 3u) << "reported within the page";
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        EXPECT_GE(percents.front(), 0);
        EXPECT_LE(percents.back(), 100);
        EXPECT_GT(percents.back(), percents.front());
    }
    EXPECT_EQ(progress_text("Erkenne Text auf", 2, 25, Unit::pages, 40), "Erkenne Text auf Seite 3 von 25 (40 %) …");
}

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
    EXPECT_EQ(recognition_status(result, "lesbar.pdf"),
              "Text auf 2 von 3 Seite(n) erkannt, gespeichert unter lesbar.pdf. 2 schräg gescannte Seite(n) gerade "
              "ausgerichtet. Auf 1 Seite(n) wurde kein Text erkannt");
}

// A scan without writing is not reported as read: nothing is saved, and the user hears why.
TEST_F(RecognitionTest, AFileWithoutWritingIsRefused) {
    test_support::TempDir dir;
    const Grey scan = as_from_scanner(scanned(folder() / "gedruckt.pdf"));
    write_scans(dir / "leer.pdf", {as_from_scanner(blank_like(scan))});
    EXPECT_EQ(failure_of([&] { recognize_text((dir / "leer.pdf").string(), (dir / "aus.pdf").string()); }),
              "In „leer.pdf“ wurde kein Text erkannt: Keine Seite enthält lesbare Schrift. Es wurde nichts gespeichert. "
              "Ein schärferer, gerader Scan mit 300 dpi hilft oft.");
    EXPECT_FALSE(fs::exists(dir / "aus.pdf"));
    // A page too large to be read at full resolution says at what resolution it was read.
    std::ofstream(dir / "riesig.pdf", std::ios::binary) << raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 7000 7000] >>"},
        "/Root 1 0 R");
    EXPECT_EQ(failure_of([&] { recognize_text((dir / "riesig.pdf").string(), (dir / "aus.pdf").string()); }),
              "In „riesig.pdf“ wurde kein Text erkannt: Keine Seite enthält lesbare Schrift. Seite 1 ist so groß, dass "
              "sie nur mit 36 dpi gelesen werden konnte. Es wurde nichts gespeichert. Ein schärferer, gerader Scan mit "
              "300 dpi hilft oft.");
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

// The page that lay turned in the scanner is shown upright: its lines run across, as printed.
TEST_F(RecognitionTest, ATurnedPageIsShownUpright) {
    MuContext context;
    MuDocument document(context, (folder() / "lesbar.pdf").string());
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        MuPage page = document.load_page(index);
        const auto lines = page.text_lines();
        ASSERT_EQ(lines.size(), LETTER.size());
        EXPECT_GT(lines[0].width(), 5 * lines[0].height());
        EXPECT_LT(lines[0].y0, lines[1].y0) << "the first line on top";
    }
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

// A page number stamped on a scan does not make it a page with text: the scan is read, and the
// number stays.
TEST_F(RecognitionTest, AScanWithAPageNumberIsStillRead) {
    test_support::TempDir dir;
    write_scans(dir / "scan.pdf", {as_from_scanner(scanned(folder() / "gedruckt.pdf"))});
    add_page_numbers((dir / "scan.pdf").string(), (dir / "nummer.pdf").string(), 7);
    const RecognitionResult read = recognize_text((dir / "nummer.pdf").string(), (dir / "lesbar.pdf").string());
    EXPECT_EQ(read.recognized, 1);
    EXPECT_EQ(read.had_text, 0);
    const std::string text = poppler_text(dir / "lesbar.pdf", 0);
    EXPECT_NE(text.find("Finanzamt Köln"), std::string::npos) << text;
    EXPECT_NE(text.find("7"), std::string::npos) << text;
}

// A page printed in two columns, each line in its own column: "Links Zeile 1 Apfel Birne" and
// "Rechts Zeile 1 Hund Katze Maus", twenty lines each.
std::string two_column_pdf() {
    std::string content = "BT /F1 11 Tf\n";
    for (int line = 0; line < 20; ++line) {
        const std::string y = std::to_string(760 - line * 16);
        content += "1 0 0 1 60 " + y + " Tm (Links Zeile " + std::to_string(line + 1) + " Apfel Birne Kirsche) Tj\n";
        content += "1 0 0 1 320 " + y + " Tm (Rechts Zeile " + std::to_string(line + 1) + " Hund Katze Maus) Tj\n";
    }
    content += "ET";
    return raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
                    "/Contents 5 0 R >>",
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                    "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
                   "/Root 1 0 R");
}

// What pdftotext reads in its normal mode, as poppler's viewers hand it to a screen reader.
std::string normal_reading(const fs::path& path) {
    std::string text;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("pdftotext '" + path.string() + "' -").c_str(), "r"),
                                                     ::pclose);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
    return text;
}

// A two-column scan reads column after column, each line whole.
TEST_F(RecognitionTest, ColumnsReadOneAfterTheOther) {
    test_support::TempDir dir;
    std::ofstream(dir / "spalten.pdf", std::ios::binary) << two_column_pdf();
    write_scans(dir / "scan.pdf", {scanned(dir / "spalten.pdf")});
    recognize_text((dir / "scan.pdf").string(), (dir / "lesbar.pdf").string());
    const std::string text = normal_reading(dir / "lesbar.pdf");
    const auto last_left = text.find("Links Zeile 20 Apfel Birne Kirsche");
    ASSERT_NE(last_left, std::string::npos) << text;
    EXPECT_LT(last_left, text.find("Rechts Zeile 1 Hund Katze Maus")) << text;
    EXPECT_NE(text.find("Rechts Zeile 20 Hund Katze Maus"), std::string::npos) << text;
}

// The scanned image of the first page of `path` as stored, before any decoding.
std::string stored_scan(const fs::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    for (auto& [name, image] : QPDFPageDocumentHelper(pdf).getAllPages().at(0).getImages()) {
        const auto data = image.getRawStreamData();
        return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    return "";
}

// Pages scanned askew, upright or sideways, are shown level, so that a viewer reads each printed
// line whole and in order; the scan keeps its pixels and the file hardly grows. Left askew on
// request, the page shows as it was scanned.
TEST_F(RecognitionTest, CrookedPagesAreSetLevelAndReadLineByLine) {
    test_support::TempDir dir;
    const Grey scan = scanned(folder() / "gedruckt.pdf");
    write_scans(dir / "schief.pdf", {tilted(scan, 2), turned_clockwise(tilted(scan, -1.5))});
    const RecognitionResult read = recognize_text((dir / "schief.pdf").string(), (dir / "gerade.pdf").string());
    EXPECT_EQ(read.straightened, 2);
    const std::string text = normal_reading(dir / "gerade.pdf");
    for (const std::string& page : {text.substr(0, text.find('\f')), text.substr(text.find('\f') + 1)}) {
        std::vector<std::string> lines;
        std::istringstream stream(page);
        for (std::string line; std::getline(stream, line);)
            if (line.find_first_not_of(" \f") != std::string::npos) lines.push_back(line);
        ASSERT_EQ(lines.size(), LETTER.size()) << page;
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_LT(character_error_rate(lines[i], LETTER[i]), 0.05) << page;
    }
    EXPECT_TRUE(stored_scan(dir / "gerade.pdf") == stored_scan(dir / "schief.pdf")) << "the scan keeps its pixels";
    EXPECT_LT(fs::file_size(dir / "gerade.pdf"), fs::file_size(dir / "schief.pdf") * 1.02);

    const RecognitionResult askew =
        recognize_text((dir / "schief.pdf").string(), (dir / "schraeg.pdf").string(), {.straighten = false});
    EXPECT_EQ(askew.straightened, 0);
    MuContext context;
    MuDocument scanned_file(context, (dir / "schief.pdf").string()), kept(context, (dir / "schraeg.pdf").string()),
        levelled(context, (dir / "gerade.pdf").string()), printed(context, (folder() / "gedruckt.pdf").string());
    const auto pixels = [](MuDocument& document) {
        const auto raster = document.load_page(0).render(1, true);
        return std::string(reinterpret_cast<const char*>(raster->samples), raster->h * raster->stride);
    };
    EXPECT_TRUE(pixels(kept) == pixels(scanned_file)) << "the page shows as it was scanned";
    // Set level, each line's ink lies in as few rows as where it was printed; askew, it spreads.
    const auto inked_rows = [](MuDocument& document) {
        const auto raster = document.load_page(0).render(1, true);
        int rows = 0;
        for (int y = 0; y < raster->h; ++y) {
            const unsigned char* row = raster->samples + y * raster->stride;
            rows += std::any_of(row, row + raster->w, [](unsigned char grey) { return grey < 128; });
        }
        return rows;
    };
    EXPECT_LE(inked_rows(levelled), inked_rows(printed) + 6);
    EXPECT_GT(inked_rows(scanned_file), inked_rows(printed) + 30);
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
