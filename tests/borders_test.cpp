/*
 * Checks the detection and removal of black scan borders on two levels. Painted rasters go
 * straight into find_border_sides, which pins down its thresholds without any PDF and in every
 * build. With MuPDF, generated PDFs pass through check_black_borders and remove_black_borders, and
 * the saved result is measured, rendered again and also shown by poppler's pdftoppm, so that the
 * crop does not rest on one renderer's view. Failure cases use an existing target file with known
 * bytes to show that nothing was written.
 */
#include "ferolin/operations/borders.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>

#include <gtest/gtest.h>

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
using test_support::write_test_pdf;

// A white RGB raster on which tests paint.
struct Raster {
    // The cast comes first so that the product is computed in std::size_t and not in int.
    Raster(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3, 255) {}
    // x1 and y1 are exclusive: rows 0 to 10 paint ten lines, 0 to 9. Nothing is clipped, so the
    // rectangle has to lie within the raster.
    void paint(int x0, int y0, int x1, int y1, unsigned char r, unsigned char g, unsigned char b) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // Rows lie one after another without padding, three bytes to a pixel: in a raster
                // 100 wide, pixel (5, 1) starts at byte (100 + 5) * 3 = 315.
                unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
                p[0] = r, p[1] = g, p[2] = b;
            }
    }
    void black(int x0, int y0, int x1, int y1) { paint(x0, y0, x1, y1, 0, 0, 0); }
    int width, height;
    std::vector<unsigned char> rgb;
};

TEST(BorderDetectionTest, RasterCases) {
    struct Case {
        const char* what;
        int width, height;
        std::function<void(Raster&)> paint;
        // The values bound the inner area, and -1 marks a side without border. Left and top are
        // the first line inside (10 after black rows 0 to 9), right and bottom the first line of
        // the border (190 for black rows 190 to 199). No value means no border at any side.
        std::optional<std::array<int, 4>> sides;  // left, top, right, bottom
    };
    // The cases sit on both sides of each limit. Two dark lines are too few, also when both edges
    // have two; three are enough. A line is dark from 80 of 100 black pixels on, and a pixel is
    // black with a channel mean below 30: (0, 0, 90) has a mean of exactly 30, though its luma
    // would be about 10. Sixty of 200 rows are 30 % of the height and no longer pass as a border.
    const Case cases[] = {
        {"white page", 100, 200, [](Raster&) {}, std::nullopt},
        {"strip of 10 rows at the top", 100, 200, [](Raster& r) { r.black(0, 0, 100, 10); },
         std::array{-1, 10, -1, -1}},
        {"strips left and bottom", 100, 200, [](Raster& r) { r.black(0, 0, 5, 200), r.black(0, 190, 100, 200); },
         std::array{5, -1, -1, 190}},
        {"2 heavy rows only", 100, 200, [](Raster& r) { r.black(0, 0, 100, 2); }, std::nullopt},
        {"2 rows at the top and 2 at the bottom", 100, 200,
         [](Raster& r) { r.black(0, 0, 100, 2), r.black(0, 198, 100, 200); }, std::nullopt},
        {"a rule below the top border is no part of it", 100, 1000,
         [](Raster& r) { r.black(0, 0, 100, 3), r.black(0, 250, 100, 254); }, std::array{-1, 3, -1, -1}},
        {"letterhead rules away from the edges", 100, 1000,
         [](Raster& r) { r.black(0, 60, 100, 67), r.black(0, 900, 100, 906); }, std::nullopt},
        {"a border one lighter line in from the edge", 100, 200,
         [](Raster& r) { r.paint(0, 0, 100, 1, 128, 128, 128), r.black(0, 1, 100, 8); }, std::array{-1, 8, -1, -1}},
        {"a gap inside the dark strip ends the border there", 100, 200,
         [](Raster& r) { r.black(0, 0, 100, 4), r.black(0, 6, 100, 12); }, std::array{-1, 4, -1, -1}},
        {"share of exactly 0.8", 100, 200, [](Raster& r) { r.black(0, 0, 80, 3); }, std::array{-1, 3, -1, -1}},
        {"share below 0.8", 100, 200, [](Raster& r) { r.black(0, 0, 79, 3); }, std::nullopt},
        {"grey 29 is black", 100, 200, [](Raster& r) { r.paint(0, 0, 100, 3, 29, 29, 29); }, std::array{-1, 3, -1, -1}},
        {"grey 30 is not", 100, 200, [](Raster& r) { r.paint(0, 0, 100, 3, 30, 30, 30); }, std::nullopt},
        {"the mean of the channels counts, not the luma", 100, 200, [](Raster& r) { r.paint(0, 0, 100, 3, 0, 0, 90); },
         std::nullopt},
        {"dark grey 40 border", 100, 200, [](Raster& r) { r.paint(0, 0, 100, 20, 40, 40, 40); }, std::nullopt},
        {"pure red", 100, 200, [](Raster& r) { r.paint(0, 0, 100, 20, 255, 0, 0); }, std::nullopt},
        {"a dark slide is no border", 100, 200, [](Raster& r) { r.black(0, 0, 100, 200); }, std::nullopt},
        {"dark beyond the outer 30 % is no border", 100, 200, [](Raster& r) { r.black(0, 0, 100, 60); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raster raster(c.width, c.height);
        c.paint(raster);
        const auto sides = find_border_sides(raster.rgb.data(), raster.width, raster.height, 3);
        // Has to stop the test on a mismatch, or the comparison below would dereference an empty
        // expectation.
        ASSERT_EQ(sides.has_value(), c.sides.has_value());
        if (sides) {
            EXPECT_EQ((std::array{sides->left, sides->top, sides->right, sides->bottom}), *c.sides);
        }
    }
}

#ifdef FEROLIN_WITH_MUPDF

// The first page as poppler viewers show it (the crop box) at 72 dpi in grey.
struct PopplerPage {
    int width = 0, height = 0;
    std::string grey;
    // Looks at a frame two pixels wide along all four edges. The bytes go through unsigned char
    // because a signed char would turn 200 into -56. A page without pixels yields 255, so a failed
    // rendering has to be caught by its size.
    int darkest_edge_pixel() const {
        int darkest = 255;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2)
                    darkest = std::min(darkest, static_cast<int>(static_cast<unsigned char>(grey[y * width + x])));
        return darkest;
    }
};

// If pdftoppm fails, the page comes back with size 0 by 0, which the size comparison in the caller
// then reports.
PopplerPage rendered_by_poppler(const std::filesystem::path& pdf, const std::filesystem::path& stem) {
    // At 72 dpi one pixel is one point, so sizes compare directly with page sizes. With
    // -singlefile the output is named stem.pgm, without a page number.
    const std::string command = "pdftoppm -cropbox -r 72 -gray -singlefile " + pdf.string() + " " + stem.string();
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream file(stem.string() + ".pgm", std::ios::binary);
    std::string magic;
    int maximum = 0;
    PopplerPage page;
    file >> magic >> page.width >> page.height >> maximum;
    // One whitespace byte separates the PGM header from the pixels, and the formatted reads leave
    // it in the stream. Without this every pixel would be shifted by one.
    file.get();
    page.grey.assign(std::istreambuf_iterator<char>(file), {});
    return page;
}

class BordersTest : public ::testing::Test {
protected:
    void SetUp() override { probe_components(); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
};

// Black strips along the bottom (30 pt) and the left edge (20 pt) of an A4 page, in PDF space.
constexpr const char* BORDERS = "0 g 0 0 595 30 re f 0 0 20 842 re f\n";

TEST_F(BordersTest, ScannedPagesComeBackWithTheirInnerAreaAndAreCroppedToIt) {
    struct Case {
        const char* what;
        test_support::TestPdf pdf;
        PageRect expected;  // the inner area in page space
    };
    // The size in points of one raster line at 100 dpi, the accuracy to which a border can be
    // located.
    const double pixel = 72.0 / 100;
    // Page space starts at the visible top left with y downwards, so the 30 pt strip ends the
    // upright area at 842 - 30 = 812. The crop box hides 10 pt at each strip's outer side: 10 of
    // the left 20 pt remain visible, and 20 at the bottom of a visible height of 822, which gives
    // 802.
    const Case cases[] = {
        {"upright", {.pages = 1, .extra_content = BORDERS}, {20, 0, 595, 812}},
        // Turned a quarter clockwise, the bottom strip is at the visible left, the left one at the top.
        {"rotated by 90", {.pages = 1, .rotate = 90, .extra_content = BORDERS}, {30, 20, 842, 595}},
        {"offset crop box", {.pages = 1, .crop_box = "[10 10 585 832]", .extra_content = BORDERS}, {10, 0, 575, 802}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_test_pdf(dir / "scan.pdf", c.pdf);
        const auto found = check_black_borders(path("scan.pdf"));
        ASSERT_EQ(found.size(), 1u);
        const PageRect area = found.at(1);
        EXPECT_NEAR(area.x0, c.expected.x0, pixel);
        EXPECT_NEAR(area.y0, c.expected.y0, pixel);
        EXPECT_NEAR(area.x1, c.expected.x1, pixel);
        EXPECT_NEAR(area.y1, c.expected.y1, pixel);

        // The pair holds the number of pages in the file and the number of pages cropped.
        EXPECT_EQ(remove_black_borders(path("scan.pdf"), path("ohne.pdf")), (std::pair{1, 1}));
        // The crop leaves out one more raster line (0.72 pt) at each found side, here two.
        const auto size = test_support::page_size(dir / "ohne.pdf", 0);
        // One of the two borders is vertical and one horizontal, so width and height each lose one
        // line.
        EXPECT_NEAR(size[0], area.width() - pixel, 0.01);
        EXPECT_NEAR(size[1], area.height() - pixel, 0.01);
        const test_support::RenderedPage page(dir / "ohne.pdf", 0);
        EXPECT_FALSE(page.has_ink(0, 0, size[0], 3)) << "no black along the top";
        EXPECT_FALSE(page.has_ink(0, size[1] - 3, size[0], size[1])) << "nor along the bottom";
        EXPECT_FALSE(page.has_ink(0, 0, 3, size[1])) << "nor along the left";
        // Removal has to be complete in one pass: a second check must not find a remnant to crop
        // again.
        EXPECT_TRUE(check_black_borders(path("ohne.pdf")).empty()) << "a cleaned page has no border";
        const PopplerPage seen = rendered_by_poppler(dir / "ohne.pdf", dir / "poppler");
        // The tolerance of one allows for rounding to whole pixels.
        EXPECT_NEAR(seen.width, size[0], 1) << "poppler shows the same area";
        EXPECT_NEAR(seen.height, size[1], 1);
        EXPECT_GT(seen.darkest_edge_pixel(), 200) << "and no border along its edges";
    }
}

TEST_F(BordersTest, RulesDarkPagesAndTextAreNeverCroppedAway) {
    struct Case {
        const char* what;
        std::string content;
        std::optional<PageRect> inner;
    };
    // The rules lie 67 pt below the top and 70 pt above the bottom, away from the edges. The
    // slide's grey 0.1 is about 26 of 255 and so counts as black, but it covers the whole page. In
    // the last case the white text saves the bottom strip only: the area reaches down to 842,
    // while the left side is still cropped at 20.
    const Case cases[] = {
        {"a letter's letterhead rule and the rule above its bank details",
         "0 g 0 770 595 5 re f 0 70 595 4 re f\n", std::nullopt},
        {"a slide with a dark background", "0.1 g 0 0 595 842 re f 1 g BT /F1 24 Tf 72 400 Td (Folie) Tj ET\n",
         std::nullopt},
        {"white text in the bottom strip keeps that side", std::string(BORDERS) + "1 g BT /F1 10 Tf 100 8 Td (Seite 1) Tj ET\n",
         PageRect{20, 0, 595, 842}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_test_pdf(dir / "in.pdf", {.pages = 1, .extra_content = c.content});
        const auto found = check_black_borders(path("in.pdf"));
        ASSERT_EQ(found.size(), c.inner ? 1u : 0u);
        if (c.inner) {
            // Left and bottom are the sides with a strip, so these two values tell which of them
            // was cropped.
            EXPECT_NEAR(found.at(1).x0, c.inner->x0, 1);
            EXPECT_NEAR(found.at(1).y1, c.inner->y1, 1);
        }
        EXPECT_EQ(remove_black_borders(path("in.pdf"), path("out.pdf")).second, c.inner ? 1 : 0);
    }
}

TEST_F(BordersTest, OnlyBorderedPagesAreTreatedAndFailuresWriteNothing) {
    write_test_pdf(dir / "sauber.pdf", {.pages = 3});
    EXPECT_TRUE(check_black_borders(path("sauber.pdf")).empty());
    // A file without borders counts as success: three pages, none cropped, and the target is still
    // written.
    EXPECT_EQ(remove_black_borders(path("sauber.pdf"), path("kopie.pdf")), (std::pair{3, 0}));
    EXPECT_TRUE(std::filesystem::exists(dir / "kopie.pdf")) << "written also without borders";

    write_test_pdf(dir / "geheim.pdf", {.pages = 1, .user_password = "x", .extra_content = BORDERS});
    std::ofstream(dir / "alt.pdf") << "keep me";
    EXPECT_THROW(remove_black_borders(path("geheim.pdf"), path("alt.pdf")), ProtectedFileError);
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "keep me");
    // An empty result would read as a finding that the file has no borders, so a file that cannot
    // be opened has to throw.
    EXPECT_THROW(check_black_borders(path("geheim.pdf")), ProtectedFileError) << "not 'no border found'";

    // The flag is shared with the tests that follow. EXPECT_THROW lets the test go on after a
    // failure, so the line that restores it is reached either way.
    const bool saved = capabilities().mupdf;
    test_support::set_mupdf_available(false);
    EXPECT_THROW(check_black_borders(path("sauber.pdf")), MissingComponentError);
    EXPECT_THROW(remove_black_borders(path("sauber.pdf"), path("alt.pdf")), MissingComponentError);
    test_support::set_mupdf_available(saved);
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "keep me");
}

#endif

}  // namespace
}  // namespace ferolin
