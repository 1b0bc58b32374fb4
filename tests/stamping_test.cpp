#include "ferolin/operations/stamping.h"

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "ferolin/operations/conventions.h"
#include "support/fixtures.h"
#include "support/mupdf_probe.h"

namespace ferolin {
namespace {

using test_support::failure_of_kind;
using test_support::labels;
using test_support::page_labels;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::text_lines;
using test_support::write_test_pdf;

class StampingTest : public ::testing::Test {
protected:
    void SetUp() override { probe_components(); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // The stamped line that reads `text` on page `index` of `file`.
    std::optional<test_support::TextLine> line(const std::string& file, int index, const std::string& text) {
        for (const auto& found : text_lines(dir / file, index))
            if (found.text == text) return found;
        return std::nullopt;
    }
    TempDir dir;
};

TEST_F(StampingTest, NumbersSitWhereTheTextSaysOnEveryKindOfPage) {
    struct Case {
        const char* what;
        test_support::TestPdf pdf;
        const char* position;
        long long start;
        double width, height;  // of the visible page
    };
    const Case cases[] = {
        {"portrait, centred", {.pages = 3}, "unten-mitte", 5, 595, 842},
        {"landscape, right", {.pages = 1, .media_box = "[0 0 842 595]"}, "unten-rechts", 12, 842, 595},
        {"left", {.pages = 1}, "unten-links", 100000, 595, 842},
        {"any other key centres", {.pages = 1}, "oben", 12, 595, 842},
        {"rotated by 90", {.pages = 1, .rotate = 90}, "unten-rechts", 7, 842, 595},
        {"rotated by 180", {.pages = 1, .rotate = 180}, "unten-links", 7, 595, 842},
        {"rotated by 270", {.pages = 1, .rotate = 270}, "unten-mitte", 7, 842, 595},
        {"offset crop box", {.pages = 1, .crop_box = "[50 100 545 742]"}, "unten-rechts", 7, 495, 642},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_test_pdf(dir / "in.pdf", c.pdf);
        add_page_numbers(path("in.pdf"), path("out.pdf"), c.start, c.position);
        for (int page = 0; page < c.pdf.pages; ++page) {
            const std::string label = std::to_string(c.start + page);
            const auto found = line("out.pdf", page, label);
            ASSERT_TRUE(found.has_value()) << label;
            const double width = 6.116 * label.size();
            const double expected_x = std::string(c.position) == "unten-rechts"  ? c.width - 24 - width
                                      : std::string(c.position) == "unten-links" ? 24
                                                                                  : (c.width - width) / 2;
            EXPECT_NEAR(found->x, expected_x, 0.05);
            EXPECT_NEAR(found->baseline, c.height - 24, 0.05);
        }
        EXPECT_EQ(page_labels(dir / "out.pdf").size(), static_cast<std::size_t>(c.pdf.pages));
    }
    EXPECT_NEAR(page_number_x("unten-mitte", 595.28, 2), 291.524, 0.001);
    EXPECT_NEAR(page_number_x("unten-rechts", 595.28, 2), 559.048, 0.001);
}

TEST_F(StampingTest, WatermarkIsGreyHalfTransparentAndTurned) {
    // A black bar across the page centre shows through the watermark.
    write_test_pdf(dir / "in.pdf", {.pages = 2, .label_prefix = "S", .extra_content = "0 g 0 400 595 42 re f\n"});
    add_watermark_text(path("in.pdf"), path("out.pdf"), "Entwurf – Größe");
    const auto found = line("out.pdf", 1, "Entwurf – Größe");
    ASSERT_TRUE(found.has_value()) << "every letter drawn, on every page";
    // The baseline starts at (0.15 w, 0.55 h) turned 45 degrees about the centre.
    EXPECT_NEAR(found->x, 180.08, 0.5);
    EXPECT_NEAR(found->baseline, 598.03, 0.5);
    const test_support::RenderedPage page(dir / "out.pdf", 0);
    // Pixels in a box: those of the watermark's grey 0.5 at opacity 0.3 on white (about 217),
    // and those darker than a light grey.
    const auto count = [&](double x0, double y0, double x1, double y1) {
        std::pair<int, int> found{0, 0};
        for (double y = y0; y < y1; ++y)
            for (double x = x0; x < x1; ++x) {
                const auto p = page.pixel(x, y);
                if (p[0] == p[1] && p[1] == p[2] && p[0] >= 213 && p[0] <= 221) ++found.first;
                if (p[0] < 200) ++found.second;
            }
        return found;
    };
    const auto turned = count(180, 540, 240, 600);  // where the turned text begins, rising to the right
    EXPECT_GT(turned.first, 40) << "light grey glyphs";
    EXPECT_EQ(turned.second, 0) << "never full grey or black: the watermark is 30 % opaque";
    EXPECT_EQ(count(85, 425, 175, 468).first, 0) << "nothing where an unturned text would begin";
    EXPECT_TRUE(page.has_ink(0, 410, 595, 430)) << "the content underneath stays visible";
    EXPECT_EQ(page_labels(dir / "out.pdf"), labels("S", 1, 2));
}

// Page trees that qpdf and every viewer read as two pages: a page named twice, and a page written
// straight into the tree. Each page gets its own number.
TEST_F(StampingTest, OddPageTreesAreNumberedPageByPage) {
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>";
    const std::pair<const char*, std::string> trees[] = {
        {"named twice", "<< /Type /Pages /Count 2 /Kids [3 0 R 3 0 R] >>"},
        {"direct page", "<< /Type /Pages /Count 2 /Kids [3 0 R " + page + "] >>"},
    };
    for (const auto& [name, tree] : trees) {
        SCOPED_TRACE(name);
        std::ofstream(dir / "baum.pdf", std::ios::binary)
            << test_support::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", tree, page}, "/Root 1 0 R");
        add_page_numbers(path("baum.pdf"), path("out.pdf"));
        EXPECT_EQ(page_labels(dir / "out.pdf"), (std::vector<std::string>{"1", "2"}));
    }
}

// A protected file that MuPDF must repair (bytes before its header) keeps its protection, and its
// pages still open.
TEST_F(StampingTest, ARepairedProtectedFileKeepsItsProtectionAndItsPages) {
    write_test_pdf(dir / "chef.pdf", {.pages = 2, .owner_password = "chef", .revision = 3});
    std::ofstream(dir / "vorne.pdf", std::ios::binary) << "Vorspann\n" << read_bytes(dir / "chef.pdf");
    add_page_numbers(path("vorne.pdf"), path("out.pdf"));
    QPDF pdf;
    pdf.processFile(path("out.pdf").c_str());
    EXPECT_TRUE(pdf.isEncrypted());
    EXPECT_EQ(page_labels(dir / "out.pdf"), (std::vector<std::string>{"P1", "P2"}));
}

TEST_F(StampingTest, RefusalsWriteNothing) {
    write_test_pdf(dir / "in.pdf", {.pages = 1});
    write_test_pdf(dir / "geheim.pdf", {.pages = 1, .user_password = "x"});
    std::ofstream(dir / "alt.pdf") << "keep me";
    EXPECT_EQ(failure_of_kind<InvalidInputError>([&] { add_watermark_text(path("in.pdf"), path("alt.pdf"), ""); }),
              "Bitte einen Wasserzeichen-Text eingeben.");
    EXPECT_EQ(failure_of_kind<InvalidInputError>(
                  [&] { add_watermark_text(path("in.pdf"), path("alt.pdf"), "Entwurf 王"); }),
              "Der Wasserzeichen-Text enthält Zeichen, die nicht dargestellt werden können: 王 (U+738B). Bitte geben "
              "Sie den Text ohne diese Zeichen ein.");
    EXPECT_EQ(failure_of_kind<ProtectedFileError>([&] { add_page_numbers(path("geheim.pdf"), path("alt.pdf")); }),
              "Datei ist passwortgeschützt.");
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "keep me");
    add_watermark_text(path("in.pdf"), path("leer.pdf"), "   ");
    EXPECT_EQ(page_labels(dir / "leer.pdf"), labels("P", 1, 1)) << "blanks passed directly are stamped";
    // A page of a few points would show next to nothing of a watermark.
    write_test_pdf(dir / "winzig.pdf", {.pages = 1, .media_box = "[0 0 3.8 3.8]"});
    EXPECT_EQ(failure_of_kind<InvalidInputError>(
                  [&] { add_watermark_text(path("winzig.pdf"), path("alt.pdf"), "Entwurf"); }),
              "Auf Seite 1 wäre das Wasserzeichen nicht zu sehen, weil die Seite dafür zu klein ist. Es wurde nichts "
              "gespeichert.");
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "keep me");
}

// Pages that inherit their fonts from the page tree each get a small resource dictionary of
// their own: the stamped file grows with the pages, not with their square.
TEST_F(StampingTest, StampsOnInheritedResourcesGrowTheFileLinearly) {
    std::vector<double> bytes_per_page;
    for (int pages : {100, 400}) {
        const std::string name = std::to_string(pages);
        write_test_pdf(dir / (name + ".pdf"), {.pages = pages, .inherit_resources = true});
        add_page_numbers(path(name + ".pdf"), path(name + "-nummern.pdf"));
        bytes_per_page.push_back(static_cast<double>(read_bytes(dir / (name + "-nummern.pdf")).size()) / pages);
        EXPECT_EQ(page_labels(dir / (name + "-nummern.pdf")).back(), "P" + name);
        ASSERT_TRUE(line(name + "-nummern.pdf", pages - 1, name));
    }
    EXPECT_LT(bytes_per_page[1], bytes_per_page[0] * 1.5);
}

// A page whose content ends inside an unclosed string swallows whatever is appended to it.
TEST_F(StampingTest, StampsThatADamagedPageWouldHideAreRefusedByItsNumber) {
    write_test_pdf(dir / "in.pdf", {.pages = 2, .extra_content = "BT /F1 12 Tf 10 10 Td (nie geschlossen"});
    EXPECT_EQ(failure_of_kind<InvalidInputError>([&] { add_page_numbers(path("in.pdf"), path("out.pdf")); }),
              "Auf Seite 1 wäre die Seitenzahl nicht zu sehen, weil der Inhalt der Seite beschädigt ist. Es wurde "
              "nichts gespeichert.");
    EXPECT_EQ(failure_of_kind<InvalidInputError>([&] { add_watermark_text(path("in.pdf"), path("out.pdf"), "Entwurf"); }),
              "Auf Seite 1 wäre das Wasserzeichen nicht zu sehen, weil der Inhalt der Seite beschädigt ist. Es "
              "wurde nichts gespeichert.");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

// Page numbers keep their place; where a form field covers it, the refusal says so.
TEST_F(StampingTest, AFormFieldOverThePageNumberIsNamedAsTheReason) {
    std::ofstream(dir / "formular.pdf", std::ios::binary) << test_support::form_page_pdf();
    EXPECT_EQ(failure_of_kind<InvalidInputError>([&] {
                  add_page_numbers(path("formular.pdf"), path("out.pdf"), 1, "unten-rechts");
              }),
              "");
    // The number sits 24 pt above the bottom edge; a field there hides it.
    std::string form = test_support::form_page_pdf();
    form.replace(form.find("171.8 107.4 521.9 156.1"), 23, "171.8 010.0 600.0 058.7");
    std::ofstream(dir / "verdeckt.pdf", std::ios::binary) << form;
    EXPECT_EQ(failure_of_kind<InvalidInputError>([&] {
                  add_page_numbers(path("verdeckt.pdf"), path("out2.pdf"), 1, "unten-rechts");
              }),
              "Auf Seite 1 wäre die Seitenzahl nicht zu sehen, weil dort ein Formularfeld liegt. Es wurde nichts "
              "gespeichert.");
    EXPECT_FALSE(std::filesystem::exists(dir / "out2.pdf"));
}

}  // namespace
}  // namespace ferolin
