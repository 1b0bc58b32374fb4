// MuPDF's allocations failing at every place in turn, in the render path and in the walk that
// re-encodes images: each failure becomes an exception, nothing leaks (the sanitizer build
// checks), and the context keeps working afterwards.
#include <cstdlib>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/mupdf/mupdf_document.h"
#include "ferolin/operations/compression.h"
#include "support/fixtures.h"

namespace ferolin {
namespace {

// Lets MuPDF allocate until `countdown` reaches zero, then refuses every allocation.
struct FailingAllocator {
    long countdown = -1;  // allocations left; -1 for no limit
    fz_alloc_context context{this, allocate, reallocate, release};

    bool may_allocate() {
        if (countdown == 0) return false;
        if (countdown > 0) --countdown;
        return true;
    }
    static void* allocate(void* self, std::size_t size) {
        return static_cast<FailingAllocator*>(self)->may_allocate() ? std::malloc(size) : nullptr;
    }
    static void* reallocate(void* self, void* old, std::size_t size) {
        return static_cast<FailingAllocator*>(self)->may_allocate() ? std::realloc(old, size) : nullptr;
    }
    static void release(void*, void* block) { std::free(block); }
};

// A page with a photograph-like image, which compression re-encodes, and a drawn rule. No text:
// FreeType, which MuPDF hands its allocator to, crashes when an allocation fails inside glyph
// loading, whatever the caller does.
void write_page_with_image(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.emptyPDF();
    std::string samples;
    unsigned noise = 1;
    for (int i = 0; i < 60 * 40 * 3; ++i) {
        noise = noise * 1103515245 + 12345;
        samples += static_cast<char>(100 + (i / 3 % 60) + (noise >> 16) % 40);
    }
    auto image = pdf.newStream(samples);
    image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(60));
    image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(40));
    image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 200 200] /Resources << /XObject << >> >> >>"));
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
    page.replaceKey("/Contents", pdf.newStream("q 120 0 0 80 40 100 cm /Im0 Do Q 0 0 1 rg 20 40 160 8 re f"));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

// Runs `work` with the k-th allocation failing, for k = 0, 1, 2, … until it throws no more and
// says that it got through; returns how many failures it went through.
template <typename Prepare, typename Work, typename Check>
int fail_each_allocation(Prepare&& prepare, Work&& work, Check&& still_works) {
    for (int failing = 0; failing < 5'000; ++failing) {
        FailingAllocator allocator;
        MuContext context(&allocator.context);
        auto state = prepare(context);
        allocator.countdown = failing;
        bool done = false;
        try {
            done = work(*state);
        } catch (const MuPdfError&) {
        } catch (const std::bad_alloc&) {
        }
        allocator.countdown = -1;
        still_works(*state);
        if (done) return failing;
    }
    ADD_FAILURE() << "never succeeded";
    return -1;
}

struct OpenPage {
    MuDocument document;
    MuPage page;
    OpenPage(MuContext& context, const std::string& path) : document(context, path), page(document.load_page(0)) {}
};

TEST(AllocationFailureTest, RenderingFailsCleanlyAtEveryAllocation) {
    test_support::TempDir dir;
    write_page_with_image(dir / "bild.pdf");
    const std::string path = (dir / "bild.pdf").string();
    const int failures = fail_each_allocation(
        [&](MuContext& context) { return std::make_unique<OpenPage>(context, path); },
        [](OpenPage& open) {
            open.page.render_area(PageRect{0, 0, 200, 200}, 1);
            open.page.render(0.5);
            return true;
        },
        [](OpenPage& open) { EXPECT_EQ(open.page.render_area(PageRect{0, 0, 20, 20}, 1).size(), 20u * 20 * 3); });
    EXPECT_GT(failures, 5) << "the render path allocates";
}

TEST(AllocationFailureTest, ReencodingImagesFailsCleanlyAtEveryAllocation) {
    test_support::TempDir dir;
    write_page_with_image(dir / "bild.pdf");
    const std::string path = (dir / "bild.pdf").string();
    int saved = 0;
    const int failures = fail_each_allocation(
        [&](MuContext& context) { return std::make_unique<MuDocument>(context, path); },
        // An image that cannot be decoded for want of memory stays as it was. (Putting the new data
        // in place is left out: MuPDF 1.21 corrupts its cross-reference table when an allocation
        // fails while it copies an object it is about to change.)
        [](MuDocument& document) { return encoded_image_sizes(document, 55).size() == 1; },
        [&](MuDocument& document) {
            EXPECT_EQ(recompress_images(document, 55), 1);
            document.save((dir / ("nachher" + std::to_string(saved++ % 2) + ".pdf")).string());
        });
    EXPECT_GT(failures, 5) << "the walk allocates";
}

}  // namespace
}  // namespace ferolin
