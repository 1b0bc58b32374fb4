// Compression: embedded images re-encoded as JPEG at one of three qualities and the file
// rewritten compactly with MuPDF; without MuPDF the pages' content streams compressed with qpdf.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace ferolin {

// "niedrig" 30, "mittel" 55, "hoch" 80; any other key 55.
int jpeg_quality_for(const std::string& image_quality);

// Writes a compressed copy and returns (input size, output size) in bytes, as measured; the
// output may be the larger. Each image is re-encoded once, at its own pixel size, unless it
// cannot be decoded, has more than four colour components, is a mask, or would grow.
std::pair<std::uintmax_t, std::uintmax_t> compress_pdf(const std::string& input_path, const std::string& output_path,
                                                       const std::string& image_quality = "mittel");

// The figures that the window and the CLI say, each rounded to a whole number.
struct CompressionFigures {
    double before_kb, after_kb, saving_percent;  // the saving is negative for a larger output
};
CompressionFigures compression_figures(std::uintmax_t before, std::uintmax_t after);
// "{0:.0f}": the whole number nearest to `value`, halves to even, as the texts show it.
std::string whole(double value);
std::string compression_status(const CompressionFigures& figures, const std::string& output_path);

}  // namespace ferolin
