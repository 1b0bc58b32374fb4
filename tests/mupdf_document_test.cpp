// The page editing layer on its own: drawing with opacity and German text, saving.
#include "ferolin/mupdf/mupdf_canvas.h"

#include <gtest/gtest.h>

#include "ferolin/operations/conventions.h"
#include "support/fixtures.h"
#include "support/mupdf_probe.h"

namespace ferolin {
namespace {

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
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "Äpfel für Öl, Süß & Maß: 5 €");
    const test_support::RenderedPage rendered(dir / "out.pdf", 0);
    bool half_grey = false;
    for (double x = 50; x < 200 && !half_grey; ++x) {
        const auto p = rendered.pixel(x, 385);
        half_grey = p[0] > 100 && p[0] < 160;
    }
    EXPECT_TRUE(half_grey) << "black at half opacity renders mid grey";
}

}  // namespace
}  // namespace ferolin
