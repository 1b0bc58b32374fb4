/*
 * Turns a short letter into a PDF of scanned pages in steps: the text is printed as a PDF with
 * QPDF, rendered by MuPDF into a Grey raster, skewed and specked, and wrapped as an image in a new
 * PDF. Grey holds one byte per pixel, row by row from the top without padding, and every function
 * here indexes it as y * width + x. The raster functions leave their input alone and return a new
 * raster, so they can be chained in different orders before write_scans. Reading text back goes
 * through poppler, independent of the libraries that made the file.
 */
#include "support/scan_fixture.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include <poppler-document.h>
#include <poppler-page.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/mupdf/mupdf_document.h"

namespace ferolin::test_support {

namespace fs = std::filesystem;

// The lines are UTF-8, and write_printed_letter converts only ASCII, letters led by byte C3 and
// the euro sign; other characters would vanish from the print. Parentheses and backslashes would
// need escaping, because each line goes into a PDF string as it is.
const std::vector<std::string> LETTER = {
    "Sehr geehrte Frau Müller,",
    "wir bestätigen den Eingang Ihrer Zahlung über 1.234,56 €",
    "vom 12.03.2026. Größere Beträge prüfen wir gesondert.",
    "Bitte überweisen Sie die übrigen 89,90 € bis zum 30.04.2026.",
    "Mit freundlichen Grüßen",
    "Ihr Finanzamt Köln",
};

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
                // Letters led by C3 lie 0x40 above their second byte in WinAnsi: "ü" is C3 BC and
                // becomes FC, "ß" is C3 9F and becomes DF.
                win_ansi += static_cast<char>(static_cast<unsigned char>(LETTER[i][++at]) + 0x40);
            } else if (c == 0xE2) {  // the euro sign, E2 82 AC
                at += 2;
                win_ansi += '\x80';
            }
        }
        // PDF measures y from the bottom, the header's constants from the top of the 842 point
        // page. The first line lands at 842 - 160 = 682, the sixth at 842 - 280 = 562.
        const double y = 842 - (FIRST_LINE + LINE_STEP * i);
        // Tm sets an absolute position, so no line depends on where the one before it ended.
        content += " 1 0 0 1 " + std::to_string(LEFT) + " " + std::to_string(y) + " Tm (" + win_ansi + ") Tj";
    }
    content += " ET\n";
    auto font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 595 842] /Resources << /Font << >> >> >>"));
    // The handles share the page's dictionaries, so replacing a key here changes the page itself.
    page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
    page.replaceKey("/Contents", pdf.newStream(content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

Grey scanned(const fs::path& path) {
    MuContext context;
    MuDocument document(context, path.string());
    MuPage page = document.load_page(0);
    // The divisor is a double; integer division would give a scale of 4 instead of about 4.17. The
    // 595 by 842 point page comes out at roughly 2480 by 3508 pixels.
    const auto pixmap = page.render(300 / 72.0);
    Grey grey{{}, pixmap->w, pixmap->h};
    grey.pixels.resize(static_cast<std::size_t>(grey.width) * grey.height);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x) {
            const unsigned char* rgb = pixmap->samples + y * pixmap->stride + 3 * x;
            // Plain mean of the three channels, summed as int so that it cannot overflow a byte.
            grey.pixels[y * grey.width + x] = static_cast<unsigned char>((rgb[0] + rgb[1] + rgb[2]) / 3);
        }
    return grey;
}

Grey as_from_scanner(const Grey& page) {
    Grey scan{std::vector<unsigned char>(page.pixels.size(), 255), page.width, page.height};
    const double slope = std::tan(0.5 * M_PI / 180);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            // The skew is a vertical shear: each column is shifted as a whole. At a width of 2480
            // the outer columns move by 1240 * 0.0087, rounded to 11 rows, the left one down and
            // the right one up. Rows fetched from outside the page stay white.
            const int from_y = y + static_cast<int>(std::lround((x - page.width / 2) * slope));
            if (from_y >= 0 && from_y < page.height) scan.pixels[y * page.width + x] = page.pixels[from_y * page.width + x];
        }
    // The fixed start value puts the specks in the same places on every run for a given size. The
    // unsigned arithmetic wraps around by definition.
    std::uint32_t seed = 12345;
    for (auto& pixel : scan.pixels) {
        seed = seed * 1664525 + 1013904223;
        // White 255 becomes 85, while black print stays 0, so specks show on the paper only.
        if (seed % 300 == 0) pixel = static_cast<unsigned char>(pixel / 3);
    }
    return scan;
}

Grey tilted(const Grey& page, double degrees) {
    Grey result{std::vector<unsigned char>(page.pixels.size(), 255), page.width, page.height};
    const double angle = degrees * M_PI / 180, c = std::cos(angle), s = std::sin(angle);
    const double cx = page.width / 2.0, cy = page.height / 2.0;
    // Each pixel takes the grey of the point it came from (rows run downward, so a turn that
    // looks counter-clockwise has the sine's sign swapped), mixed from its four neighbours.
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const double dx = x - cx, dy = y - cy;
            // Goes backwards from target to source, so no target pixel is left as a hole. At 90
            // degrees, a pixel 10 to the right of the centre takes its grey from 10 below it: the
            // bottom edge moves to the right.
            const double fx = cx + c * dx - s * dy, fy = cy + s * dx + c * dy;
            const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
            // All four neighbours must exist, otherwise the pixel stays white. floor matters here:
            // -0.5 becomes -1 and is rejected, where a plain cast would give 0.
            if (x0 < 0 || y0 < 0 || x0 + 1 >= page.width || y0 + 1 >= page.height) continue;
            const double ax = fx - x0, ay = fy - y0;
            const auto at = [&](int px, int py) { return double(page.pixels[py * page.width + px]); };
            // Weights add up to 1, so the result stays within 0 to 255. A quarter of the way from
            // 0 to 100 in one row gives 25.
            const double grey = (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) +
                                ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1));
            result.pixels[y * page.width + x] = static_cast<unsigned char>(std::lround(grey));
        }
    return result;
}

Grey turned_clockwise(const Grey& page) {
    Grey turned{std::vector<unsigned char>(page.pixels.size()), page.height, page.width};
    // Row y becomes column height - 1 - y. On a page 3 wide and 2 high, the top-left pixel goes to
    // column 1 of row 0, the new top-right corner. Every target pixel is written exactly once.
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) turned.pixels[x * turned.width + (page.height - 1 - y)] = page.pixels[y * page.width + x];
    return turned;
}

void write_scans(const fs::path& path, const std::vector<Grey>& scans) {
    QPDF pdf;
    pdf.emptyPDF();
    for (const Grey& scan : scans) {
        // Pixels at 300 dpi to points: 2480 pixels give 595.2 points.
        const double width = scan.width * 72.0 / 300, height = scan.height * 72.0 / 300;
        auto image = pdf.newStream(std::string(scan.pixels.begin(), scan.pixels.end()));
        image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width " + std::to_string(scan.width) +
                                                  " /Height " + std::to_string(scan.height) +
                                                  " /ColorSpace /DeviceGray /BitsPerComponent 8 >>"));
        auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
            "] /Resources << /XObject << >> >> >>"));
        page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
        // An image is drawn into the unit square, so the matrix scales it to the full page.
        page.replaceKey("/Contents", pdf.newStream("q " + std::to_string(width) + " 0 0 " + std::to_string(height) +
                                                   " 0 0 cm /Im0 Do Q\n"));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(pdf, path.c_str());
    // Stream compression is lossless, so the grey values survive unchanged.
    writer.setCompressStreams(true);
    writer.write();
}

Grey blank_like(const Grey& page) {
    return Grey{std::vector<unsigned char>(page.pixels.size(), 255), page.width, page.height};
}

void write_scanned_letter(const fs::path& path) {
    // The intermediate print lies beside the target and is deleted at the end; the result holds
    // only the image, not the letter's text.
    const fs::path printed = path.string() + ".gedruckt.pdf";
    write_printed_letter(printed);
    write_scans(path, {as_from_scanner(scanned(printed))});
    fs::remove(printed);
}

std::string poppler_text(const fs::path& path, int page) {
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
    // An unreadable file and a page that does not exist both give an empty string, which a caller
    // cannot tell from a page without text.
    if (!document) return "";
    const std::unique_ptr<poppler::page> read(document->create_page(page));
    if (!read) return "";
    const auto utf8 = read->text().to_utf8();
    // to_utf8 returns bytes without a terminating zero, so the string is built from the range.
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace ferolin::test_support
