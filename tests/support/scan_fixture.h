// A scanned letter made in code: German text with umlauts, ß, €, dates and amounts, printed,
// rendered at 300 dpi in grey with specks and a slight skew; pages of such scans in a PDF.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ferolin::test_support {

// The letter's lines, and where they were printed (page space: points from the top-left).
extern const std::vector<std::string> LETTER;
inline constexpr double FIRST_LINE = 160, LINE_STEP = 24, LEFT = 72, FONT_SIZE = 15;

struct Grey {
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
};

// The letter as a printed page: Helvetica in WinAnsi, one line after the other.
void write_printed_letter(const std::filesystem::path& path);
// The first page of `path` at 300 dpi in grey.
Grey scanned(const std::filesystem::path& path);
// Specks of dust (one pixel in 300 darkened) and a skew of half a degree, as a scanner leaves them.
Grey as_from_scanner(const Grey& page);
// The page tilted by `degrees` counter-clockwise about its centre, as a sheet put in askew; what
// leaves the page is cut off, and paper comes in at the corners.
Grey tilted(const Grey& page, double degrees);
// The page turned a quarter clockwise, as a sheet put into the scanner sideways.
Grey turned_clockwise(const Grey& page);
// A white page of the same size, as the scanner gives it.
Grey blank_like(const Grey& page);
// A PDF with one scanned page per raster, each image at 300 dpi filling its page.
void write_scans(const std::filesystem::path& path, const std::vector<Grey>& scans);
// The letter printed and scanned upright, as one page at `path`.
void write_scanned_letter(const std::filesystem::path& path);
// The text poppler reads on page `page` (from 0) of `path`: what another reader finds in a
// searchable copy.
std::string poppler_text(const std::filesystem::path& path, int page);

}  // namespace ferolin::test_support
