// The page editing layer on its own: drawing with opacity and German text, saving.
#include "ferolin/mupdf/mupdf_canvas.h"

#include <fstream>

#include <gtest/gtest.h>

#include "ferolin/mupdf/duplicate_objects.h"

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/conversions.h"
#include "ferolin/operations/protection.h"
#include "support/fixtures.h"
#include "support/mupdf_probe.h"

namespace ferolin {
namespace {

// Draws on a page, saves, then reads the saved file back through the probes, so the checks see
// what reached the disk and not the state in memory.
TEST(PageCanvasTest, OpacityAndLatinTextSurviveTheSave) {
    test_support::TempDir dir;
    test_support::write_test_pdf(dir / "in.pdf", {.pages = 1, .label_prefix = ""});
    MuContext context;
    MuDocument document(context, (dir / "in.pdf").string());
    EXPECT_FALSE(document.is_encrypted());
    MuPage page = document.load_page(0);
    SharedResources resources(document);
    PageCanvas canvas(page, resources);
    canvas.set_fill_opacity(0.5);
    canvas.draw_text("Äpfel für Öl, Süß & Maß: 5 €", "Helvetica-Bold", 60, 50, 400, 0, 0, 0);
    canvas.finish();
    document.save((dir / "out.pdf").string());

    const auto lines = test_support::text_lines(dir / "out.pdf", 0);
    // The single draw_text call adds one line; the other is already on the fixture page and comes
    // first. This has to be an ASSERT because lines[1] is read next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "Äpfel für Öl, Süß & Maß: 5 €");
    const test_support::RenderedPage rendered(dir / "out.pdf", 0);
    bool half_grey = false;
    // Where a glyph covers the row is not known beforehand, so up to 150 points from x = 50 to 199
    // are tried and the first hit ends the scan. Black at opacity 0.5 over white gives about 127,
    // inside the accepted 101 to 159.
    for (double x = 50; x < 200 && !half_grey; ++x) {
        const auto p = rendered.pixel(x, 385);
        half_grey = p[0] > 100 && p[0] < 160;
    }
    EXPECT_TRUE(half_grey) << "black at half opacity renders mid grey";
}

// The merge search runs only where it can merge something, and at the level that can.
TEST(DuplicateObjectsTest, TheMergeLevelFollowsWhatIsAlike) {
    const std::string stream = "<< /Length 3 >>\nstream\nabc\nendstream";
    // Level 2 stands when nothing can be merged, 3 when two plain objects are equal, 4 when two
    // streams are equal in dictionary and data. The last two cases share just one of these halves
    // and must stay at 2; equal stream dictionaries alone do not count as equal objects.
    const struct {
        const char* what;
        std::vector<std::string> extra_objects;
        int level;
    } cases[] = {
        {"all different", {"<< /A 1 >>", "<< /A 2 >>", stream}, 2},
        {"two alike dictionaries", {"<< /A 1 >>", "<< /A 1 >>", stream}, 3},
        {"two alike streams", {stream, "<< /A 1 >>", stream}, 4},
        {"alike data under other dictionaries", {stream, "<< /Length 3 /B 1 >>\nstream\nabc\nendstream"}, 2},
        {"alike dictionaries over other data", {stream, "<< /Length 3 >>\nstream\nabd\nendstream"}, 2},
    };
    test_support::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // These are objects 1 to 3, a minimal document with one page. The extra objects follow
        // from number 4 on, and no page refers to them.
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
        objects.insert(objects.end(), c.extra_objects.begin(), c.extra_objects.end());
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before MuDocument opens it. Each case overwrites the file of the one before.
        std::ofstream(dir / "alike.pdf", std::ios::binary) << test_support::raw_pdf(objects, "/Root 1 0 R");
        MuContext context;
        MuDocument document(context, (dir / "alike.pdf").string());
        EXPECT_EQ(merge_level_needed(context.get(), document.get()), c.level);
    }
}

// A page tree that names itself among its kids: qpdf gives up on it, MuPDF and poppler read its
// one page. The information and the MuPDF tools take it as MuPDF reads it.
TEST(MuDocumentTest, AFileOnlyMuPdfRepairsIsReadAsItRepairsIt) {
    probe_components();
    test_support::TempDir dir;
    const std::string text = "BT /F1 24 Tf 72 700 Td (Kreis) Tj ET";
    std::ofstream(dir / "kreis.pdf", std::ios::binary) << test_support::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R 2 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
         "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        "/Root 1 0 R");
    const std::string path = (dir / "kreis.pdf").string();
    // std::get throws if the page count is held as another alternative than int, so the test also
    // fails when the information command gives no plain number.
    EXPECT_EQ(std::get<int>(get_pdf_info(path).pages), 1);
    const ExtractedText extracted = extract_text_from_pdf(path, (dir / "kreis.txt").string(), nullptr, false);
    EXPECT_EQ(extracted.pages, 1);
    EXPECT_NE(test_support::read_bytes(dir / "kreis.txt").find("Kreis"), std::string::npos);
    // Cut short, the same file is refused as incomplete: what MuPDF repairs of it may lack pages.
    const std::string whole = test_support::read_bytes(dir / "kreis.pdf");
    // Losing 60 bytes takes away the end of the file, while the page and its text at the front
    // stay whole. A reader that repairs could still find the page, which is why a refusal has to
    // be asked for.
    std::ofstream(dir / "kurz.pdf", std::ios::binary) << whole.substr(0, whole.size() - 60);
    // rfind with position 0 can match at the very start alone, so the result 0 means the message
    // begins with this sentence. What follows the sentence is left open.
    EXPECT_EQ(test_support::failure_of([&] {
                  extract_text_from_pdf((dir / "kurz.pdf").string(), (dir / "kurz.txt").string(), nullptr, false);
              }).rfind("Die Datei „kurz.pdf“ konnte nicht gelesen werden: Sie ist unvollständig", 0),
              0u);
}

}  // namespace
}  // namespace ferolin
