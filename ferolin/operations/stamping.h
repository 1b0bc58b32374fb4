// Stamping text on every page: a diagonal, half-transparent watermark, or running page numbers
// at the bottom. Both place their text on the visible page, whatever its rotation and boxes,
// and keep it apart from the page's own content.
#pragma once

#include <string>

#include "ferolin/operations/choices.h"
#include "ferolin/base/job.h"

namespace ferolin {

// Helvetica at `font_size`, grey 0.5 at `opacity`, turned 45 degrees counter-clockwise about
// the centre of each page. Refuses an empty text and letters the face cannot draw.
inline constexpr double WATERMARK_FONT_SIZE = 40;
inline constexpr double WATERMARK_OPACITY = 0.3;
bool add_watermark_text(const std::string& input_path, const std::string& output_path, const std::string& text,
                        double font_size = WATERMARK_FONT_SIZE, double opacity = WATERMARK_OPACITY,
                        Job* job = nullptr);

// Refuses a watermark text with letters the face cannot draw, naming them; nothing in a build
// without MuPDF (stamping then refuses anyway).
void check_watermark_text(const std::string& text);

// Where page numbers go, as the tab offers them: centred first.
inline constexpr Choice PAGE_NUMBER_POSITIONS[] = {
    {BOTTOM_CENTRE, "Unten Mitte"}, {BOTTOM_RIGHT, "Unten Rechts"}, {BOTTOM_LEFT, "Unten Links"}};

// Numbers from `start_number` in Helvetica 11 pt, 24 pt above the bottom edge: at the right
// ("unten-rechts"), left ("unten-links") or centre (any other key).
bool add_page_numbers(const std::string& input_path, const std::string& output_path, long long start_number = 1,
                      const std::string& position = BOTTOM_CENTRE, Job* job = nullptr);

// Where a label of `digits` digits starts on a page `page_width` wide (the baseline is 24 pt
// above the bottom edge).
double page_number_x(const std::string& position, double page_width, int digits);

// The success lines that the window's status bar and the CLI both say.
std::string watermark_status(const std::string& output_path);
std::string page_numbers_status(const std::string& output_path);

}  // namespace ferolin
