// Signing real PDFs and reading the result back with MuPDF.
#include "ferolin/operations/signing.h"
#include "ferolin/operations/signing_detail.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/image_pdf.h"
#include "support/fixtures.h"
#include "support/mupdf_probe.h"

namespace ferolin {
namespace {

using test_support::page_size;
using test_support::read_bytes;
using test_support::RenderedPage;
using test_support::TempDir;
using test_support::text_lines;
using test_support::TextLine;
using test_support::write_test_pdf;

// Stands for a date, image or name that is left out, in that order in the calls of sign_pdf.
const std::optional<std::string> NONE;

// Gives the first line of the page that begins with `start`, or nothing. `page` counts from 0,
// whereas sign_pdf counts from 1, so page 2 of a signing call is read back here as 1.
std::optional<TextLine> line_starting(const std::filesystem::path& pdf, int page, const std::string& start) {
    for (const auto& line : text_lines(pdf, page)) {
        if (line.text.rfind(start, 0) == 0) return line;
    }
    return std::nullopt;
}

// Lines of Helvetica text every 12 pt from the top to `bottom`, between x 72 and about 520.
std::string text_down_to(double bottom_user_y) {
    std::string content;
    // These are PDF coordinates with y growing upwards from the bottom; the page space of the
    // checks runs the other way, so a baseline at 770 on A4 is read back at 842 - 770 = 72.
    for (double y = 770; y >= bottom_user_y; y -= 12) {
        content += "BT /F1 10 Tf 72 " + std::to_string(y) +
                   " Td (Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor) Tj ET\n";
    }
    return content;
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// directory holding just the three-page leer.pdf.
class SigningTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The probe has to run before the assertion, which reads its result. Without MuPDF
        // sign_pdf would refuse each call before looking at a file.
        probe_components();
        ASSERT_TRUE(capabilities().mupdf);
        // The pages are not quite empty: each keeps its label, one line of text that the counts of
        // lines below include.
        write_test_pdf(dir / "leer.pdf", {.pages = 3, .label_prefix = "", .extra_content = ""});
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
};

TEST_F(SigningTest, NameAndDateOnEmptyPageAtTheThreePositions) {
    // The block is 170 pt wide and keeps 85 pt from the side: 595 - 85 - 170 = 340 on the right,
    // 85 on the left, and (595 - 170) / 2 = 212.5 in the middle.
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
        // Both are dereferenced below, so a missing line must end the test here.
        ASSERT_TRUE(name && date);
        EXPECT_NEAR(name->x, x0, 0.01);
        // The block starts at 697, that is 842 - 145. The name's baseline lies 32 pt below that
        // and the date's 56 pt.
        EXPECT_NEAR(name->baseline, 729, 0.01);
        EXPECT_NEAR(date->x, x0, 0.01);
        EXPECT_NEAR(date->baseline, 753, 0.01);
        EXPECT_EQ(text_lines(dir / "out.pdf", 0).size(), 1u) << "other pages keep only their label";
    }
}

TEST_F(SigningTest, PopplerReadsTheSameText) {
    sign_pdf(path("leer.pdf"), path("out.pdf"), {1}, std::string("31.12.2026"), NONE, std::string("Jürgen Größe"));
    // Another PDF library reads the umlauts here, so a text encoding that only MuPDF understands
    // would be noticed. The tool pdftotext must be on the search path.
    const std::string command = "pdftotext -f 1 -l 1 " + path("out.pdf") + " " + path("out.txt");
    ASSERT_EQ(std::system(command.c_str()), 0) << "pdftotext (poppler) must open the signed file";
    const std::string text = read_bytes(dir / "out.txt");
    EXPECT_NE(text.find("Jürgen Größe"), std::string::npos) << text;
    EXPECT_NE(text.find("Datum: 31.12.2026"), std::string::npos) << text;
}

TEST_F(SigningTest, DateOnlySitsTwelvePointsBelowTheBlockTop) {
    // A date of blanks counts as given and leaves only its label on the page, whereas a name of
    // blanks is refused.
    sign_pdf(path("leer.pdf"), path("out.pdf"), {1}, std::string("  "), NONE, NONE, "unten-rechts");
    const auto date = line_starting(dir / "out.pdf", 0, "Datum:");
    ASSERT_TRUE(date);
    // With no name or image above it, the date moves up to the first line of the block: 697 + 12.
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
    // With only a date, the block's top edge lies 12 pt above the baseline, and no line of the
    // text may reach below that edge.
    for (const auto& line : text_lines(dir / "out.pdf", 0)) {
        if (line.text.rfind("Lorem", 0) == 0) {
            EXPECT_LE(line.y1, date->baseline - 12 + 0.01);
        }
    }

    // The lowest line has its baseline at 62 from the bottom, and a line every 12 pt leaves no gap
    // for the 60 pt block, so each candidate place collides.
    write_test_pdf(dir / "voll.pdf", {.pages = 1, .label_prefix = "", .extra_content = text_down_to(60)});
    const auto [_, full] =
        sign_pdf(path("voll.pdf"), path("lang.pdf"), {1}, std::string("1.1.2027"), NONE, std::string("Anna"));
    EXPECT_TRUE(full[0].extended);
    EXPECT_EQ(full[0].description,
              "im neu angefügten Bereich am Ende der Seite, rechten Seite (die Seite wurde um etwa 3.5 cm verlängert, "
              "damit die Stelle garantiert frei ist)");
    // The strip adds 100 pt at the bottom: 842 + 100 = 942.
    EXPECT_EQ(page_size(dir / "lang.pdf", 0), (std::array<double, 2>{595, 942}));
    // The block sits in the middle of the new strip: 862 to 922.
    EXPECT_NEAR(line_starting(dir / "lang.pdf", 0, "Datum:")->baseline, 862 + 56, 0.01);
    // The first text line was drawn at 770 from the bottom of the old page, so it is still 72 pt
    // below the top edge when the page has grown downwards only.
    EXPECT_NEAR(line_starting(dir / "lang.pdf", 0, "Lorem")->baseline, 842 - 770, 0.5) << "content keeps its place";
}

TEST_F(SigningTest, ShortPagesAreLengthenedEvenWhenEmpty) {
    // The block's top would be 280 - 145 = 135, above the middle of the page at 140, so there is
    // no candidate and the page grows. At 290 it is 145, exactly the middle, which is still
    // allowed.
    for (const auto& [height, extended] : {std::pair{280, true}, std::pair{290, false}}) {
        write_test_pdf(dir / "kurz.pdf",
                       {.pages = 1, .label_prefix = "", .media_box = "[0 0 595 " + std::to_string(height) + "]"});
        const auto [_, results] = sign_pdf(path("kurz.pdf"), path("out.pdf"), {1}, std::string("x"), NONE, NONE);
        EXPECT_EQ(results[0].extended, extended) << height;
        EXPECT_EQ(page_size(dir / "out.pdf", 0)[1], height + (extended ? 100 : 0));
    }
}

TEST_F(SigningTest, VectorDrawingDoesNotMoveTheBlock) {
    // In page space the red rectangle runs from y 662 to 782 and x 300 to 560, right across the
    // wanted block. A filled path does not count as occupied, so the description stays that of the
    // free place.
    write_test_pdf(dir / "kasten.pdf",
                   {.pages = 1, .label_prefix = "", .extra_content = "1 0 0 rg 300 60 260 120 re f\n"});
    const auto [_, results] = sign_pdf(path("kasten.pdf"), path("out.pdf"), {1}, std::string("x"), NONE, NONE);
    EXPECT_EQ(results[0].description, _describe_position("unten-rechts", 697, 842, false));
}

TEST_F(SigningTest, NumbersDoNotDependOnTheLocale) {
    // German number formatting writes a comma for the decimal point. In a PDF content stream that
    // would break coordinates, and in the description it would give 5,1.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!german) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    // The middle position is chosen because its x of 212.5 has a fraction that a comma would
    // spoil.
    const auto [_, results] =
        sign_pdf(path("leer.pdf"), path("de.pdf"), {1}, std::string("x"), NONE, std::string("Anna"), "unten-mitte");
    // The locale belongs to the process, so it is reset before the checks, and a failed one cannot
    // carry it into later tests.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(results[0].description, "im mittleren Bereich, etwa 5.1 cm vom unteren Seitenrand entfernt");
    EXPECT_NEAR(line_starting(dir / "de.pdf", 0, "Anna")->x, 212.5, 0.01);
}

TEST_F(SigningTest, TransparentSignatureLetsThePageShowThrough) {
    // A red rectangle under the whole block; the image's right half is transparent.
    write_test_pdf(dir / "rot.pdf",
                   {.pages = 1, .label_prefix = "", .extra_content = "1 0 0 rg 300 60 260 120 re f\n"});
    // At 170 x 40 the image has exactly the proportions of its place in the block, so it fills it
    // and the border between its halves falls at x 425.
    test_support::write_half_transparent_png(dir / "sig.png", 170, 40);
    const auto [_, results] = sign_pdf(path("rot.pdf"), path("out.pdf"), {1}, NONE, path("sig.png"), NONE);
    const RenderedPage page(dir / "out.pdf", 0);
    // The two samples lie at x 380 and 470, one on each side of that border and halfway down the
    // image.
    const auto ink = page.pixel(340 + 40, 697 + 20);
    const auto through = page.pixel(340 + 130, 697 + 20);
    EXPECT_LT(ink[0], 60) << "opaque half shows the dark blue signature";
    // Much red with little green is needed to tell the page's red from a white box, which would
    // also be bright in the red channel.
    EXPECT_GT(through[0], 200) << "transparent half shows the red page";
    EXPECT_LT(through[1], 60);
}

TEST_F(SigningTest, AnImageOfOtherProportionsIsFittedAndCentredInItsBlock) {
    // The block (340, 697)-(510, 737) lies on red, so the image's white background shows
    // exactly where the image is.
    write_test_pdf(dir / "rot.pdf",
                   {.pages = 1, .label_prefix = "", .extra_content = "1 0 0 rg 300 60 260 120 re f\n"});
    struct Case {
        int width, height;
        double shown_width, shown_height;
    };
    // The image is scaled by the tighter of the two limits, 170 wide and 40 high. The first two
    // reach 40 pt in height, with 1037 x 335 becoming about 123.8 wide; 340 x 40 is limited by its
    // width and becomes 170 x 20.
    for (const Case c : {Case{1037, 335, 40.0 * 1037 / 335, 40}, Case{100, 300, 40.0 / 3, 40}, Case{340, 40, 170, 20}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        test_support::write_test_image(dir / "sig.png", c.width, c.height, test_support::ImageLook::ink);
        sign_pdf(path("rot.pdf"), path("out.pdf"), {1}, NONE, path("sig.png"), NONE);
        const RenderedPage page(dir / "out.pdf", 0);
        // Everything that is not clearly the red of the page counts as image, both the ink and its
        // white background.
        const auto is_image = [&](double x, double y) {
            const auto rgb = page.pixel(x, y);
            return !(rgb[0] > 200 && rgb[1] < 60 && rgb[2] < 60);
        };
        // The first and last image pixel along the middle row and the middle column.
        double left = 0, right = 0, top = 0, bottom = 0;
        // The scan starts 20 pt outside the block on both sides, still on red, so an image that
        // spills over its place would be found too. Zero serves as "not seen yet", since no sample
        // lies there.
        for (double x = 320.5; x < 530; ++x) {
            if (!is_image(x, 717)) continue;
            if (left == 0) left = x;
            right = x;
        }
        for (double y = 680.5; y < 755; ++y) {
            if (!is_image(425, y)) continue;
            if (top == 0) top = y;
            bottom = y;
        }
        // The centre of the image's place is (425, 717). The tolerance takes in the step of 1 pt
        // between samples and the blended pixels at the edges. An image that is missing altogether
        // leaves the values at 0 and fails.
        EXPECT_NEAR(left, 425 - c.shown_width / 2, 1.5);
        EXPECT_NEAR(right, 425 + c.shown_width / 2, 1.5);
        EXPECT_NEAR(top, 717 - c.shown_height / 2, 1.5);
        EXPECT_NEAR(bottom, 717 + c.shown_height / 2, 1.5);
    }
}

TEST_F(SigningTest, RotatedAndCroppedPagesGetTheBlockWhereThePageShowsIt) {
    // `width` and `height` are those of the page as a viewer shows it: swapped by a quarter turn,
    // and taken from the crop box where there is one, 545 - 50 = 495 by 742 - 100 = 642.
    struct Case {
        const char* what;
        test_support::TestPdf fixture;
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
        // The block is placed from the visible right and bottom edges: 85 + 170 = 255 and 145. On
        // the page turned by 90 degrees that gives x 587 and y 450.
        const double x0 = c.width - 255, top = c.height - 145;
        const auto date = line_starting(dir / "out.pdf", 0, "Datum:");
        ASSERT_TRUE(date);
        EXPECT_NEAR(date->x, x0, 0.01);
        EXPECT_NEAR(date->baseline, top + 56, 0.01);
        const RenderedPage page(dir / "out.pdf", 0);
        // Text can be read back although it is hidden or off the visible page, so the rendered
        // pixels are checked as well as the text positions.
        EXPECT_TRUE(page.has_ink(x0, top + 44, x0 + 60, top + 58)) << "the date is visible where described";
        EXPECT_TRUE(page.has_ink(x0, top + 10, x0 + 60, top + 36)) << "the name is visible";
    }
}

TEST_F(SigningTest, LengtheningARotatedPageAddsTheStripAtItsVisibleBottom) {
    for (int rotate : {90, 180, 270}) {
        SCOPED_TRACE(rotate);
        // A quarter turn swaps the sides, so the media box is given turned as well; in all three
        // cases the visible page is 595 wide and 280 high, too short for a free place.
        const bool sideways = rotate != 180;
        write_test_pdf(dir / "in.pdf", {.pages = 1,
                                        .label_prefix = "",
                                        .rotate = rotate,
                                        .media_box = sideways ? "[0 0 280 595]" : "[0 0 595 280]"});
        const auto [_, results] = sign_pdf(path("in.pdf"), path("out.pdf"), {1}, std::string("1.1.2027"), NONE, NONE);
        EXPECT_TRUE(results[0].extended);
        // The visible bottom is another edge of the media box for each rotation. Growing the wrong
        // one would change the width or put the strip at the top.
        EXPECT_EQ(page_size(dir / "out.pdf", 0), (std::array<double, 2>{595, 380}));
        const auto date = line_starting(dir / "out.pdf", 0, "Datum:");
        ASSERT_TRUE(date);
        EXPECT_NEAR(date->x, 340, 0.01);
        // The block starts 80 pt above the new bottom edge, at 300, and the date alone sits 12 pt
        // below that.
        EXPECT_NEAR(date->baseline, 380 - 80 + 12, 0.01);
    }
}

TEST_F(SigningTest, ALengthenedPageShowsNothingButTheBlockInItsNewStrip) {
    struct Case {
        const char* what;
        test_support::TestPdf fixture;
        double former_height;
    };
    // Body text leaves no free place; a footer line sits 20 pt above the bottom edge; a black
    // bar lies in the part of the media box that the crop box hides.
    const Case cases[] = {
        {"footer in the lowest 45 pt",
         {.pages = 1, .label_prefix = "", .extra_content = text_down_to(60) + "BT /F1 10 Tf 72 20 Td (Fusszeile) Tj ET\n"},
         842},
        {"media box reaching below the crop box",
         {.pages = 1,
          .label_prefix = "",
          .crop_box = "[0 560 595 842]",
          .extra_content = "0 0 0 rg 0 470 595 80 re f\nBT /F1 10 Tf 72 570 Td (Fusszeile) Tj ET\n"},
         282},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_test_pdf(dir / "in.pdf", c.fixture);
        const auto [_, results] =
            sign_pdf(path("in.pdf"), path("out.pdf"), {1}, std::string("1.1.2027"), NONE, std::string("Anna"));
        ASSERT_TRUE(results[0].extended);
        const double strip_top = c.former_height, bottom = c.former_height + PAGE_EXTENSION_HEIGHT;
        EXPECT_EQ(page_size(dir / "out.pdf", 0)[1], bottom);
        const RenderedPage page(dir / "out.pdf", 0);
        // The block is 60 pt high and has 20 pt of the strip above and below it.
        const double block_top = bottom - 80, block_bottom = bottom - 20;
        EXPECT_TRUE(page.has_ink(340, block_top, 510, block_bottom)) << "the signature is drawn";
        EXPECT_FALSE(page.has_ink(0, strip_top, 595, block_top)) << "nothing above the block in the strip";
        EXPECT_FALSE(page.has_ink(0, block_bottom, 595, bottom)) << "nothing below the block";
        EXPECT_FALSE(page.has_ink(0, strip_top, 340, bottom)) << "nothing beside the block";
        // Checks that old content is still drawn close to the former edge, so that keeping the
        // strip clear does not cut away the footer.
        EXPECT_TRUE(page.has_ink(72, strip_top - 25, 200, strip_top - 2)) << "the footer keeps its place";
    }
}

TEST_F(SigningTest, EveryLetterOfTheNameIsDrawnOrTheNameIsRefused) {
    // Letters from several Latin alphabets and from Greek, which a font limited to the Western
    // European set could not draw.
    const char* names[] = {"Jürgen Größe-Weiß", "Łukasz Dąbrowski", "Jiří Dvořák", "Şükrü Öğüt İnce",
                           "Γιώργος Παπαδόπουλος"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The date goes through the same letters, with an en dash and Polish characters beside the
        // umlaut.
        sign_pdf(path("leer.pdf"), path("out.pdf"), {1}, std::string("3. März 2027 – Łódź"), NONE, std::string(name));
        EXPECT_TRUE(line_starting(dir / "out.pdf", 0, name)) << "MuPDF reads the name back";
        EXPECT_TRUE(line_starting(dir / "out.pdf", 0, "Datum: 3. März 2027 – Łódź"));
        const std::string command = "pdftotext -f 1 -l 1 " + path("out.pdf") + " " + path("out.txt");
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_NE(read_bytes(dir / "out.txt").find(name), std::string::npos) << "poppler reads it too";
    }

    // The target already holds a known text, so a refusal that had touched the file would show in
    // the last check of the test.
    std::ofstream(dir / "alt.pdf") << "alt";
    // The message names each letter that cannot be drawn with its code point and leaves out those
    // that can, such as the "Anna" of the second name. That name's last character takes four bytes
    // in UTF-8 and five hex digits, beyond the range of 16-bit characters.
    const std::pair<std::optional<std::string>, std::string> refused[] = {
        {std::string("王小明"),
         "Der Name enthält Zeichen, die nicht dargestellt werden können: 王 (U+738B), 小 (U+5C0F), 明 (U+660E). Bitte "
         "geben Sie den Text ohne diese Zeichen ein."},
        {std::string("Anna \xF0\x9F\x96\x8A"),
         "Der Name enthält Zeichen, die nicht dargestellt werden können: \xF0\x9F\x96\x8A (U+1F58A). Bitte geben Sie "
         "den Text ohne diese Zeichen ein."},
    };
    for (const auto& [name, message] : refused) {
        try {
            sign_pdf(path("leer.pdf"), path("alt.pdf"), {1}, std::string("x"), NONE, name);
            ADD_FAILURE() << "no refusal for " << *name;
        } catch (const InvalidInputError& error) {
            EXPECT_EQ(error.what(), message);
        }
        // The check of the texts alone refuses the same names without needing a PDF.
        EXPECT_THROW(check_signature_texts(NONE, name), InvalidInputError);
    }
    // Blanks can all be drawn, so the check for unknown letters lets them pass and a message of
    // their own is needed.
    EXPECT_EQ(test_support::failure_of_kind<InvalidInputError>(
                  [&] { sign_pdf(path("leer.pdf"), path("alt.pdf"), {1}, std::string("x"), NONE, std::string("   ")); }),
              "Bitte einen Namen für die Schreibschrift-Unterschrift eingeben.")
        << "a name of blanks would draw nothing, on no damaged page";
    EXPECT_THROW(check_signature_texts(std::string("31.12.2026 ☎"), NONE), InvalidInputError);
    EXPECT_NO_THROW(check_signature_texts(std::string("31.12.2026"), std::string("Łukasz")));
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "alt");
}

TEST_F(SigningTest, DamagedOrBlankImagesAreRefusedAndNothingIsWritten) {
    using test_support::ImageLook;
    test_support::write_test_image(dir / "gut.png", 340, 80, ImageLook::ink);
    test_support::write_test_image(dir / "gut.jpg", 340, 80, ImageLook::ink);
    // Keeps the first half of the bytes: the header stays valid and the damage appears only while
    // the picture is being decoded.
    auto truncate = [&](const char* from, const char* to) {
        const std::string bytes = read_bytes(dir / from);
        std::ofstream(dir / to, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    };
    truncate("gut.png", "halb.png");
    truncate("gut.jpg", "halb.jpg");
    // These files are intact but show nothing: two are blank and the third is clear. They must be
    // refused with other words than damaged ones.
    test_support::write_test_image(dir / "weiss.png", 340, 80, ImageLook::blank);
    test_support::write_test_image(dir / "weiss.jpg", 340, 80, ImageLook::blank);
    test_support::write_test_image(dir / "leer.png", 340, 80, ImageLook::clear);
    // A cut JPEG often still decodes, with the rest filled in, so it has a message of its own
    // beside the one for a file that cannot be read.
    const std::pair<const char*, const char*> refused[] = {
        {"halb.png", "Die Bilddatei „halb.png“ konnte nicht gelesen werden: "},
        {"halb.jpg", "Die Bilddatei „halb.jpg“ ist beschädigt oder unvollständig und wird nicht eingefügt. "},
        {"weiss.png", "Die Bilddatei „weiss.png“ zeigt keine Unterschrift"},
        {"weiss.jpg", "Die Bilddatei „weiss.jpg“ zeigt keine Unterschrift"},
        {"leer.png", "Die Bilddatei „leer.png“ zeigt keine Unterschrift"},
    };
    std::ofstream(dir / "alt.pdf") << "alt";
    for (const auto& [image, message] : refused) {
        SCOPED_TRACE(image);
        try {
            sign_pdf(path("leer.pdf"), path("alt.pdf"), {1}, NONE, path(image), NONE);
            ADD_FAILURE() << "signed with " << image;
        } catch (const std::exception& error) {
            // Only the beginning of the message is compared, and the exception type is left open.
            EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
        }
        EXPECT_EQ(read_bytes(dir / "alt.pdf"), "alt");
    }
    // The uncut originals are accepted, which shows that the refusals above come from the damage
    // and not from the format or the way the images are made.
    for (const char* image : {"gut.png", "gut.jpg"}) {
        sign_pdf(path("leer.pdf"), path("out.pdf"), {1}, NONE, path(image), NONE);
        EXPECT_TRUE(RenderedPage(dir / "out.pdf", 0).has_ink(340, 697, 510, 737)) << image;
    }
}

// A signature scanned to JPEG in any colour space is placed with the colours that MuPDF (and
// Pillow) read from the file itself, by signing and by images to PDF alike; only damage is
// called damage.
TEST_F(SigningTest, JpegsOfEveryColourSpaceArePlacedWithTheirColours) {
    using test_support::JpegSpace;
    // `ink` holds one value for each channel of the space: one for grey, three for RGB, four for
    // CMYK.
    struct Case {
        const char* name;
        JpegSpace space;
        std::vector<int> ink;
    };
    // A dark red in each space but grey: R 150, G 20, B 20 or so.
    const Case cases[] = {
        {"grau", JpegSpace::grey, {60}},
        {"rgb", JpegSpace::rgb, {150, 20, 20}},
        {"cmyk-adobe", JpegSpace::cmyk_adobe, {0, 230, 230, 100}},
        {"ycck-adobe", JpegSpace::ycck_adobe, {0, 230, 230, 100}},
        // Without Adobe's marker: the libraries take its values as inverted all the same.
        {"cmyk", JpegSpace::cmyk_plain, {0, 230, 230, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = path(std::string(c.name) + ".jpg");
        test_support::write_half_coloured_jpeg(image, 300, 100, c.space, c.ink);
        // MuPDF opens the image file itself as a page, and the colour it shows there is the
        // reference for both ways of placing it. The point lies in the coloured left half, a
        // quarter of the width in.
        const auto [red, green, blue] = RenderedPage(image, 0).pixel(75, 50);
        // The other two spaces are only compared with the reference: grey has no red, and for CMYK
        // without a marker the libraries' reading decides.
        if (c.space == JpegSpace::cmyk_adobe || c.space == JpegSpace::ycck_adobe || c.space == JpegSpace::rgb) {
            EXPECT_GT(red, 110);
            EXPECT_LT(green, 70);
            EXPECT_LT(blue, 70);
        }
        sign_pdf(path("leer.pdf"), path("out.pdf"), {1}, NONE, image, NONE);
        // Fitted into the block's 170 x 40 pt at the right (x 340, y 697): 120 pt wide, from x 365.
        std::vector<std::array<int, 3>> placed = {RenderedPage(dir / "out.pdf", 0).pixel(395, 717)};
        // Placing images in a PDF of their own needs the imaging component; without it only the
        // signed page is compared.
        if (capabilities().imaging) {
            images_to_pdf({image}, path("bild.pdf"));
            placed.push_back(RenderedPage(dir / "bild.pdf", 0).pixel(75, 50));
        }
        // Within what colour management changes (libvips converts CMYK through a profile,
        // MuPDF here without one); inverted ink would be off by more than 100.
        for (const auto& colour : placed) {
            EXPECT_NEAR(colour[0], red, 64);
            EXPECT_NEAR(colour[1], green, 64);
            EXPECT_NEAR(colour[2], blue, 64);
        }
    }
}

TEST_F(SigningTest, AnImageOnManyPagesIsStoredOnce) {
    // A date may accompany an image; only a name and an image exclude each other.
    test_support::write_test_image(dir / "sig.jpg", 800, 200, test_support::ImageLook::ink);
    write_test_pdf(dir / "viele.pdf", {.pages = 200});
    sign_pdf(path("viele.pdf"), path("eine.pdf"), {1}, std::string("x"), path("sig.jpg"), NONE);
    std::vector<int> all(200);
    for (int i = 0; i < 200; ++i) all[i] = i + 1;
    sign_pdf(path("viele.pdf"), path("alle.pdf"), all, std::string("x"), path("sig.jpg"), NONE);
    const auto size = [&](const char* name) { return static_cast<double>(std::filesystem::file_size(dir / name)); };
    // 199 more pages add their small content streams, not 199 copies of the image.
    EXPECT_LT(size("alle.pdf") - size("eine.pdf"), size("sig.jpg")) << size("sig.jpg");
    // Index 199 is the last page, so the shared image must be reachable from there too.
    EXPECT_TRUE(RenderedPage(dir / "alle.pdf", 199).has_ink(340, 697, 510, 737));
}

TEST_F(SigningTest, UnbalancedPageContentNeverGivesAnInvisibleSuccess) {
    // Each piece leaves the page in a state that new content would inherit: too many restores, a
    // scale to a tenth that is never undone, or an object that takes in whatever follows it.
    const std::pair<const char*, const char*> pages[] = {
        {"an extra Q", "Q Q\n"},
        {"a scale left in force", "q 0.1 0 0 0.1 0 0 cm\n"},
        {"two levels left open", "q q 0.1 0 0 0.1 0 0 cm\n"},
        {"an open text object", "BT /F1 10 Tf 72 100 Td\n"},
        {"an unclosed string", "BT /F1 10 Tf 72 100 Td (offen Tj\n"},
        {"an unclosed array", "[1 2 3\n"},
    };
    // Either outcome is accepted for each page, a refusal or a visible block; the count makes sure
    // that the refusal does occur.
    int refused = 0;
    for (const auto& [what, content] : pages) {
        SCOPED_TRACE(what);
        write_test_pdf(dir / "kaputt.pdf", {.pages = 1, .label_prefix = "", .extra_content = content});
        // The output of the round before must go, or the check that nothing was written would find
        // the old file.
        std::filesystem::remove(dir / "out.pdf");
        try {
            sign_pdf(path("kaputt.pdf"), path("out.pdf"), {1}, std::string("1.1.2027"), NONE, std::string("Anna"));
        } catch (const InvalidInputError& error) {
            EXPECT_STREQ(error.what(), "Auf Seite 1 wäre die Unterschrift nicht zu sehen, weil der Inhalt der Seite "
                                       "beschädigt ist. Es wurde nichts gespeichert.");
            EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
            ++refused;
            continue;
        }
        // A reported success must show the block where it was described.
        const RenderedPage page(dir / "out.pdf", 0);
        // The name lies between 10 and 36 pt below the block's top and the date between 44 and 58,
        // so each is looked for in its own band.
        EXPECT_TRUE(page.has_ink(340, 697 + 10, 400, 697 + 36)) << "the name is visible";
        EXPECT_TRUE(page.has_ink(340, 697 + 44, 400, 697 + 58)) << "the date is visible";
    }
    EXPECT_GE(refused, 2) << "a string or array left open swallows the block";
}

// Form fields are drawn over the page: at every position the block keeps clear of the text
// field near the bottom, as it does of text, and shows where the description says.
TEST_F(SigningTest, AFormFieldInTheWayMovesTheBlockLikeText) {
    std::ofstream(dir / "formular.pdf", std::ios::binary) << test_support::form_page_pdf();
    for (const char* position : {"unten-links", "unten-mitte", "unten-rechts"}) {
        SCOPED_TRACE(position);
        // The wanted top edge, 792 - 145 = 647, would put the block on the field. Six steps of 14
        // pt take it to 563, where it ends at 623, above the field's edge at 635.9; after five it
        // would still reach 637.
        const auto [count, results] = sign_pdf(path("formular.pdf"), path("out.pdf"), {1}, std::string("1.1.2027"),
                                               NONE, std::string("Anna"), position);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].extended);
        const auto date = line_starting(dir / "out.pdf", 0, "Datum: 1.1.2027");
        ASSERT_TRUE(date);
        // The field's top edge lies 156.1 pt above the bottom, 635.9 pt down the 792 pt page.
        EXPECT_LT(date->y1, 792 - 156.1) << "the date lies above the field";
        const RenderedPage page(dir / "out.pdf", 0);
        EXPECT_TRUE(page.has_ink(date->x0, date->y0, date->x1, date->y1));
        // "… etwa 8.1 cm vom unteren Seitenrand entfernt": the block's top edge, where the ink is.
        const double said_cm = std::stod(results[0].description.substr(results[0].description.find("etwa ") + 5));
        const double block_top = 792 - said_cm * 28.3465;
        EXPECT_GT(date->y0, block_top) << results[0].description;
        // The block is 60 pt high. The other 2 pt allow for the description's rounding to 0.1 cm,
        // which can be off by up to 1.4 pt.
        EXPECT_LT(date->y1, block_top + 62) << results[0].description;
    }
}

// An opaque annotation over the whole lower half: no place there is free, so the page is
// lengthened and the block shows in the new strip.
TEST_F(SigningTest, AnAnnotationOverTheLowerHalfLengthensThePage) {
    // The white fill covers page space from 421 down to 842. The highest candidate on A4 starts at
    // 431, so every one lies under it.
    const std::string cover = "1 1 1 rg 0 0 595 421 re f";
    const std::string text = "BT /F1 12 Tf 72 770 Td (Oben) Tj ET";
    // The objects are numbered by their place in this list, from 1 to 7, and refer to each other
    // by these numbers; one inserted in the middle would shift the references after it.
    std::ofstream(dir / "verdeckt.pdf", std::ios::binary) << test_support::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 6 0 R >> >> "
         "/Contents 4 0 R /Annots [5 0 R] >>",
         "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
         "<< /Type /Annot /Subtype /Square /Rect [0 0 595 421] /F 4 /AP << /N 7 0 R >> >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 595 421] /Length " + std::to_string(cover.size()) +
             " >>\nstream\n" + cover + "\nendstream"},
        "/Root 1 0 R");
    const auto [count, results] =
        sign_pdf(path("verdeckt.pdf"), path("out.pdf"), {1}, std::string("1.1.2027"), NONE, std::string("Anna"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].extended);
    const auto date = line_starting(dir / "out.pdf", 0, "Datum: 1.1.2027");
    ASSERT_TRUE(date);
    EXPECT_GT(date->y0, 842) << "in the new strip";
    // The annotation is drawn over page content, so readable text alone would not prove that the
    // block can be seen.
    EXPECT_TRUE(RenderedPage(dir / "out.pdf", 0).has_ink(date->x0, date->y0, date->x1, date->y1));
}

TEST_F(SigningTest, OnNarrowPagesTheBlockStaysOnThePageAndTheDescriptionSaysHow) {
    const std::string moved = " (näher an den Rand gerückt, damit er ganz auf der schmalen Seite liegt)";
    const struct {
        double width;
        const char* position;
        double x0;
        std::string description;
    } cases[] = {
        {241, "unten-rechts", 0, "im rechten Bereich, etwa 5.1 cm vom unteren Seitenrand entfernt" + moved},
        {241, "unten-links", 71, "im linken Bereich, etwa 5.1 cm vom unteren Seitenrand entfernt" + moved},
        {241, "unten-mitte", 35.5, "im mittleren Bereich, etwa 5.1 cm vom unteren Seitenrand entfernt"},
        {150, "unten-rechts", 0,
         "im rechten Bereich, etwa 4.9 cm vom unteren Seitenrand entfernt (auf 88 Prozent verkleinert, weil die Seite "
         "schmaler als der Unterschriftsblock ist)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + c.position);
        write_test_pdf(dir / "karte.pdf", {.pages = 1,
                                           .label_prefix = "",
                                           .media_box = "[0 0 " + std::to_string(c.width) + " 600]"});
        const auto [_, results] = sign_pdf(path("karte.pdf"), path("out.pdf"), {1}, std::string("1.1.2027"), NONE,
                                           std::string("Anna"), c.position);
        EXPECT_EQ(results[0].description, c.description);
        const auto date = line_starting(dir / "out.pdf", 0, "Datum: 1.1.2027");
        ASSERT_TRUE(date);
        EXPECT_NEAR(date->x, c.x0, 0.01);
        // Half a point is allowed for the measured width of the last glyph.
        EXPECT_LE(date->x1, c.width + 0.5) << "the date ends on the page";
    }
    // Shrinking has a lower limit: 3 pt are 0.1 cm, far below the 3.0 cm that the message gives as
    // the least width.
    write_test_pdf(dir / "streifen.pdf", {.pages = 1, .label_prefix = "", .media_box = "[0 0 3 600]"});
    try {
        sign_pdf(path("streifen.pdf"), path("out2.pdf"), {1}, std::string("x"), NONE, NONE);
        ADD_FAILURE() << "a signature on a 3 pt page cannot be read";
    } catch (const InvalidInputError& error) {
        EXPECT_STREQ(error.what(), "Seite 1 ist mit 0.1 cm zu schmal für eine lesbare Unterschrift (mindestens 3.0 cm).");
    }
}

TEST_F(SigningTest, AReplacedPrivateFileStaysPrivate) {
    std::ofstream(dir / "privat.pdf") << "alt";
    // Only the owner may read and write the old file. A newly created file would normally get
    // wider rights, which would open the signed document to other users.
    std::filesystem::permissions(dir / "privat.pdf", std::filesystem::perms(0600));
    sign_pdf(path("leer.pdf"), path("privat.pdf"), {1}, std::string("x"), NONE, NONE);
    EXPECT_EQ(std::filesystem::status(dir / "privat.pdf").permissions(), std::filesystem::perms(0600));
    // The old content was just a word, so finding the date proves that the file really was
    // replaced while keeping its rights.
    EXPECT_TRUE(line_starting(dir / "privat.pdf", 0, "Datum: x"));
}

TEST_F(SigningTest, PageOutsideTheDocumentWritesNothing) {
    std::ofstream(dir / "alt.pdf") << "alt";
    try {
        // Page 2 exists and comes first in the list, so the whole list has to be checked before
        // anything is saved.
        sign_pdf(path("leer.pdf"), path("alt.pdf"), {2, 9}, std::string("x"), NONE, NONE);
        FAIL();
    } catch (const InvalidInputError& error) {
        EXPECT_STREQ(error.what(), "Seite 9 liegt außerhalb des gültigen Bereichs (1-3).");
    }
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "alt");
    // The exact list of names also shows that no temporary file stays behind after the failure.
    EXPECT_EQ(dir.file_names(), (std::vector<std::string>{"alt.pdf", "leer.pdf"}));

    // A file that needs a password to open is reported as its own kind of error, again with the
    // old target left as it was.
    write_test_pdf(dir / "geheim.pdf", {.pages = 1, .user_password = "u"});
    try {
        sign_pdf(path("geheim.pdf"), path("alt.pdf"), {1}, std::string("x"), NONE, NONE);
        FAIL();
    } catch (const ProtectedFileError& error) {
        EXPECT_STREQ(error.what(), "Datei ist passwortgeschützt.");
    }
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "alt");
}

TEST_F(SigningTest, ResultPerTargetPageInListOrderAndInputAsOutput) {
    // Input and output are the same file, so the result may replace it only once everything needed
    // has been read from it.
    const auto [count, results] = sign_pdf(path("leer.pdf"), path("leer.pdf"), {3, 1}, std::string("x"), NONE, NONE);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(results.size(), 2u);
    // The results follow the order of the request, page 3 before page 1, and are not sorted by
    // page.
    EXPECT_EQ(results[0].page, 3);
    EXPECT_EQ(results[1].page, 1);
    EXPECT_TRUE(line_starting(dir / "leer.pdf", 2, "Datum: x"));
    EXPECT_TRUE(line_starting(dir / "leer.pdf", 0, "Datum: x"));
}

}  // namespace
}  // namespace ferolin
