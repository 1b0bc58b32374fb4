// Signing real PDFs and reading the result back with MuPDF.
#include "ferolin/operations/signing.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ferolin/operations/conventions.h"
#include "support/fixtures.h"
#include "support/mupdf_probe.h"

namespace ferolin {
namespace {

using testing::page_size;
using testing::read_bytes;
using testing::RenderedPage;
using testing::TempDir;
using testing::text_lines;
using testing::TextLine;
using testing::write_test_pdf;

const std::optional<std::string> NONE;

std::optional<TextLine> line_starting(const std::filesystem::path& pdf, int page, const std::string& start) {
    for (const auto& line : text_lines(pdf, page)) {
        if (line.text.rfind(start, 0) == 0) return line;
    }
    return std::nullopt;
}

// Lines of Helvetica text every 12 pt from the top to `bottom`, between x 72 and about 520.
std::string text_down_to(double bottom_user_y) {
    std::string content;
    for (double y = 770; y >= bottom_user_y; y -= 12) {
        content += "BT /F1 10 Tf 72 " + std::to_string(y) +
                   " Td (Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor) Tj ET\n";
    }
    return content;
}

class SigningTest : public ::testing::Test {
protected:
    void SetUp() override {
        probe_components();
        ASSERT_TRUE(HAVE_MUPDF);
        write_test_pdf(dir / "leer.pdf", {.pages = 3, .label_prefix = "", .extra_content = ""});
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
};

TEST_F(SigningTest, NameAndDateOnEmptyPageAtTheThreePositions) {
    const std::pair<const char*, double> positions[] = {
        {"unten-rechts", 340}, {"unten-mitte", 212.5}, {"unten-links", 85}};
    for (const auto& [position, x0] : positions) {
        SCOPED_TRACE(position);
        const auto [count, results] = sign_pdf(path("leer.pdf"), path("out.pdf"), {2}, std::string("31.12.2026"), NONE,
                                               std::string("Jürgen Größe"), position);
        EXPECT_EQ(count, 1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].page, 2);
        EXPECT_FALSE(results[0].extended);
        EXPECT_EQ(results[0].description, _describe_position(position, 697, 842, false));
        const auto name = line_starting(dir / "out.pdf", 1, "Jürgen Größe");
        const auto date = line_starting(dir / "out.pdf", 1, "Datum: 31.12.2026");
        ASSERT_TRUE(name && date);
        EXPECT_NEAR(name->x, x0, 0.01);
        EXPECT_NEAR(name->baseline, 729, 0.01);
        EXPECT_NEAR(date->x, x0, 0.01);
        EXPECT_NEAR(date->baseline, 753, 0.01);
        EXPECT_EQ(text_lines(dir / "out.pdf", 0).size(), 1u) << "other pages keep only their label";
    }
}

TEST_F(SigningTest, PopplerReadsTheSameText) {
    sign_pdf(path("leer.pdf"), path("out.pdf"), {1}, std::string("31.12.2026"), NONE, std::string("Jürgen Größe"));
    const std::string command = "pdftotext -f 1 -l 1 " + path("out.pdf") + " " + path("out.txt");
    ASSERT_EQ(std::system(command.c_str()), 0) << "pdftotext (poppler) must open the signed file";
    const std::string text = read_bytes(dir / "out.txt");
    EXPECT_NE(text.find("Jürgen Größe"), std::string::npos) << text;
    EXPECT_NE(text.find("Datum: 31.12.2026"), std::string::npos) << text;
}

TEST_F(SigningTest, DateOnlySitsTwelvePointsBelowTheBlockTop) {
    sign_pdf(path("leer.pdf"), path("out.pdf"), {1}, std::string("  "), NONE, NONE, "unten-rechts");
    const auto date = line_starting(dir / "out.pdf", 0, "Datum:");
    ASSERT_TRUE(date);
    EXPECT_NEAR(date->baseline, 709, 0.01);
    EXPECT_EQ(text_lines(dir / "out.pdf", 0).size(), 2u) << "the page label and the date";
}

TEST_F(SigningTest, TextInTheWayMovesTheBlockUpAndAFullPageIsLengthened) {
    // Text down to page-space y 700 (user y 142): the block must move above it.
    write_test_pdf(dir / "halb.pdf", {.pages = 1, .label_prefix = "", .extra_content = text_down_to(612)});
    const auto [count, moved] = sign_pdf(path("halb.pdf"), path("out.pdf"), {1}, std::string("1.1.2027"), NONE, NONE);
    ASSERT_TRUE(moved[0].description.find("etwa") != std::string::npos);
    EXPECT_FALSE(moved[0].extended);
    const auto date = line_starting(dir / "out.pdf", 0, "Datum:");
    ASSERT_TRUE(date);
    for (const auto& line : text_lines(dir / "out.pdf", 0)) {
        if (line.text.rfind("Lorem", 0) == 0) {
            EXPECT_LE(line.y1, date->baseline - 12 + 0.01);
        }
    }

    write_test_pdf(dir / "voll.pdf", {.pages = 1, .label_prefix = "", .extra_content = text_down_to(60)});
    const auto [_, full] =
        sign_pdf(path("voll.pdf"), path("lang.pdf"), {1}, std::string("1.1.2027"), NONE, std::string("Anna"));
    EXPECT_TRUE(full[0].extended);
    EXPECT_EQ(full[0].description, _describe_position("unten-rechts", 797, 942, true));
    EXPECT_EQ(page_size(dir / "lang.pdf", 0), (std::array<double, 2>{595, 942}));
    EXPECT_NEAR(line_starting(dir / "lang.pdf", 0, "Datum:")->baseline, 797 + 56, 0.01);
    EXPECT_NEAR(line_starting(dir / "lang.pdf", 0, "Lorem")->baseline, 842 - 770, 0.5) << "content keeps its place";
}

TEST_F(SigningTest, ShortPagesAreLengthenedEvenWhenEmpty) {
    for (const auto& [height, extended] : {std::pair{280, true}, std::pair{290, false}}) {
        write_test_pdf(dir / "kurz.pdf",
                       {.pages = 1, .label_prefix = "", .media_box = "[0 0 595 " + std::to_string(height) + "]"});
        const auto [_, results] = sign_pdf(path("kurz.pdf"), path("out.pdf"), {1}, std::string("x"), NONE, NONE);
        EXPECT_EQ(results[0].extended, extended) << height;
        EXPECT_EQ(page_size(dir / "out.pdf", 0)[1], height + (extended ? 100 : 0));
    }
}

TEST_F(SigningTest, VectorDrawingDoesNotMoveTheBlock) {
    write_test_pdf(dir / "kasten.pdf",
                   {.pages = 1, .label_prefix = "", .extra_content = "1 0 0 rg 300 60 260 120 re f\n"});
    const auto [_, results] = sign_pdf(path("kasten.pdf"), path("out.pdf"), {1}, std::string("x"), NONE, NONE);
    EXPECT_EQ(results[0].description, _describe_position("unten-rechts", 697, 842, false));
}

TEST_F(SigningTest, NumbersDoNotDependOnTheLocale) {
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!german) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    const auto [_, results] =
        sign_pdf(path("leer.pdf"), path("de.pdf"), {1}, std::string("x"), NONE, std::string("Anna"), "unten-mitte");
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(results[0].description, "im mittleren Bereich, etwa 5.1 cm vom unteren Seitenrand entfernt");
    EXPECT_NEAR(line_starting(dir / "de.pdf", 0, "Anna")->x, 212.5, 0.01);
}

TEST_F(SigningTest, TransparentSignatureLetsThePageShowThrough) {
    // A red rectangle under the whole block; the image's right half is transparent.
    write_test_pdf(dir / "rot.pdf",
                   {.pages = 1, .label_prefix = "", .extra_content = "1 0 0 rg 300 60 260 120 re f\n"});
    testing::write_half_transparent_png(dir / "sig.png", 170, 40);
    const auto [_, results] = sign_pdf(path("rot.pdf"), path("out.pdf"), {1}, NONE, path("sig.png"), NONE);
    const RenderedPage page(dir / "out.pdf", 0);
    const auto ink = page.pixel(340 + 40, 697 + 20);
    const auto through = page.pixel(340 + 130, 697 + 20);
    EXPECT_LT(ink[0], 60) << "opaque half shows the dark blue signature";
    EXPECT_GT(through[0], 200) << "transparent half shows the red page";
    EXPECT_LT(through[1], 60);
}

TEST_F(SigningTest, RotatedAndCroppedPagesGetTheBlockWhereThePageShowsIt) {
    struct Case {
        const char* what;
        testing::TestPdf fixture;
        double width, height;
    };
    const Case cases[] = {
        {"rotate 90", {.pages = 1, .label_prefix = "", .rotate = 90}, 842, 595},
        {"rotate 270 inherited", {.pages = 1, .label_prefix = "", .rotate = 270, .inherit_rotate = true}, 842, 595},
        {"offset crop box", {.pages = 1, .label_prefix = "", .crop_box = "[50 100 545 742]"}, 495, 642},
        {"media box not at origin", {.pages = 1, .label_prefix = "", .media_box = "[100 200 695 1042]"}, 595, 842},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_test_pdf(dir / "in.pdf", c.fixture);
        sign_pdf(path("in.pdf"), path("out.pdf"), {1}, std::string("1.1.2027"), NONE, std::string("Anna"));
        const double x0 = c.width - 255, top = c.height - 145;
        const auto date = line_starting(dir / "out.pdf", 0, "Datum:");
        ASSERT_TRUE(date);
        EXPECT_NEAR(date->x, x0, 0.01);
        EXPECT_NEAR(date->baseline, top + 56, 0.01);
        const RenderedPage page(dir / "out.pdf", 0);
        EXPECT_TRUE(page.has_ink(x0, top + 44, x0 + 60, top + 58)) << "the date is visible where described";
        EXPECT_TRUE(page.has_ink(x0, top + 10, x0 + 60, top + 36)) << "the name is visible";
    }
}

TEST_F(SigningTest, LengtheningARotatedPageAddsTheStripAtItsVisibleBottom) {
    for (int rotate : {90, 180, 270}) {
        SCOPED_TRACE(rotate);
        const bool sideways = rotate != 180;
        write_test_pdf(dir / "in.pdf", {.pages = 1,
                                        .label_prefix = "",
                                        .rotate = rotate,
                                        .media_box = sideways ? "[0 0 280 595]" : "[0 0 595 280]"});
        const auto [_, results] = sign_pdf(path("in.pdf"), path("out.pdf"), {1}, std::string("1.1.2027"), NONE, NONE);
        EXPECT_TRUE(results[0].extended);
        EXPECT_EQ(page_size(dir / "out.pdf", 0), (std::array<double, 2>{595, 380}));
        const auto date = line_starting(dir / "out.pdf", 0, "Datum:");
        ASSERT_TRUE(date);
        EXPECT_NEAR(date->x, 340, 0.01);
        EXPECT_NEAR(date->baseline, 380 - 145 + 12, 0.01);
    }
}

TEST_F(SigningTest, PageOutsideTheDocumentWritesNothing) {
    std::ofstream(dir / "alt.pdf") << "alt";
    try {
        sign_pdf(path("leer.pdf"), path("alt.pdf"), {2, 9}, std::string("x"), NONE, NONE);
        FAIL();
    } catch (const InvalidInputError& error) {
        EXPECT_STREQ(error.what(), "Seite 9 liegt außerhalb des gültigen Bereichs (1-3).");
    }
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "alt");
    EXPECT_EQ(dir.file_names(), (std::vector<std::string>{"alt.pdf", "leer.pdf"}));

    write_test_pdf(dir / "geheim.pdf", {.pages = 1, .owner_password = "o"});
    try {
        sign_pdf(path("geheim.pdf"), path("alt.pdf"), {1}, std::string("x"), NONE, NONE);
        FAIL();
    } catch (const ProtectedFileError& error) {
        EXPECT_STREQ(error.what(), "Datei ist passwortgeschützt.");
    }
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "alt");
}

TEST_F(SigningTest, ResultPerTargetPageInListOrderAndInputAsOutput) {
    const auto [count, results] = sign_pdf(path("leer.pdf"), path("leer.pdf"), {3, 1}, std::string("x"), NONE, NONE);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].page, 3);
    EXPECT_EQ(results[1].page, 1);
    EXPECT_TRUE(line_starting(dir / "leer.pdf", 2, "Datum: x"));
    EXPECT_TRUE(line_starting(dir / "leer.pdf", 0, "Datum: x"));
}

}  // namespace
}  // namespace ferolin
