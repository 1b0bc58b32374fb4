// Black scan borders: found by counting dark pixels per row and column of a small rendering
// of each page, removed by narrowing the page's visible area (the content stays in the file).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ferolin/base/page_rect.h"
#include "ferolin/base/job.h"

namespace ferolin {

class MuPage;

// The pages with a border, each with the inner area free of it (page space, points).
std::map<int, PageRect> check_black_borders(const std::string& input_path, Job* job = nullptr);

// Writes a copy whose bordered pages show only their inner area, less the one raster line at
// each border that the border may still darken. Returns (pages, pages cropped).
std::pair<int, int> remove_black_borders(const std::string& input_path, const std::string& output_path,
                                         Job* job = nullptr);

// What the detection looks for.
struct BorderParameters {
    int dpi = 100;
    int black_threshold = 30;   // grey values strictly below are black
    double border_ratio = 0.8;  // a row or column with at least this share of black is heavy
    int min_border_px = 3;      // heavy lines that make a border
};

// The inner area of a raster in pixels: the first row and column after a top or left border
// and the first row and column of a bottom or right border; a side without a border is -1.
struct RasterSides {
    int left = -1, top = -1, right = -1, bottom = -1;
};

// The border sides of an RGB (or grey, `channels` 1) raster with rows of `width` pixels, or
// nothing when there is no border.
std::optional<RasterSides> find_border_sides(const unsigned char* pixels, int width, int height, int channels,
                                             const BorderParameters& parameters = {});

// Gives up each side of `inner` (moves it back to the `visible` page's edge) that would cut
// away any of the `text_lines` (page space): a strip with text in it is no scan border.
void keep_text_inside(PageRect& inner, const PageRect& visible, const std::vector<PageRect>& text_lines);

// The inner area of a page loaded by MuPDF, or nothing.
std::optional<PageRect> _detect_black_border_cropbox(MuPage& page, const BorderParameters& parameters = {});

// The lines that the window's status bar and the CLI both say.
// The bordered pages as "1, 4, 7".
std::string border_pages_text(const std::map<int, PageRect>& found);
std::string borders_found_status(const std::map<int, PageRect>& found);
std::string borders_removed_status(int total, int treated, const std::string& output_path);

}  // namespace ferolin
