// Conversions between PDF and other files: every page as an image, images as the pages of
// one PDF, and the text of every page in one UTF-8 text file.
#pragma once

#include <string>
#include <vector>

namespace ferolin {

// Renders every page upright at `dpi` into `output_dir`, one opaque RGB image per page named
// by numbered_page_file_name(), one page in memory at a time. `image_format` is "png", "jpg"
// or "jpeg" in any case (JPEG at quality 95). Returns the number of files written.
int pdf_to_images(const std::string& input_path, const std::string& output_dir,
                  const std::string& image_format = "png", int dpi = 150);

// One page per image, in list order, each as large as the upright image at one point per
// pixel. A JPEG that needs no turning is embedded as it is, other images losslessly; grey
// stays grey and transparency becomes a soft mask. Returns the number of pages.
int images_to_pdf(const std::vector<std::string>& image_paths, const std::string& output_path);

// Writes "--- Seite N ---\n", the page's plain text and "\n\n" for every page, in UTF-8
// without byte-order mark. Returns the number of pages.
int extract_text_from_pdf(const std::string& input_path, const std::string& output_path);

// The success lines that the window's status bar and the CLI both say.
// `image_format` as pdf_to_images takes it: "jpeg" in any case is named "JPG".
std::string images_status(int page_count, const std::string& image_format, const std::string& output_dir);
std::string from_images_status(int image_count, const std::string& output_path);
std::string text_status(int page_count, const std::string& output_path);

}  // namespace ferolin
