// Compression: embedded images re-encoded as JPEG at one of three qualities and the file
// rewritten compactly with MuPDF; without MuPDF the pages' content streams compressed with qpdf.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ferolin/operations/choices.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/base/job.h"

namespace ferolin {

// The image qualities, lowest first; "mittel" is the default.
inline constexpr Choice IMAGE_QUALITIES[] = {{"niedrig", "Niedrig (kleinste Datei, geringste Qualität)"},
                                             {"mittel", "Mittel (ausgewogen)"},
                                             {"hoch", "Hoch (größere Datei, bessere Qualität)"}};

// "niedrig" 30, "mittel" 55, "hoch" 80; any other key 55.
int jpeg_quality_for(const std::string& image_quality);

// What compressing gave: the sizes in bytes, as measured, and how many images were re-encoded.
struct CompressionResult {
    std::uintmax_t before = 0, after = 0;
    int images_reencoded = 0;
};

// Writes a compressed copy, only when it is smaller than the input: else it throws
// NothingGainedError and writes nothing. Each image in a grey, RGB or CMYK colour space is
// re-encoded once, at its own pixel size, unless it cannot be decoded, is a mask, or would grow.
CompressionResult compress_pdf(const std::string& input_path, const std::string& output_path,
                               const std::string& image_quality = "mittel", Job* job = nullptr);

// Compressing would not have made the file smaller; nothing was written.
class NothingGainedError : public OperationError {
public:
    using OperationError::OperationError;
};

class MuDocument;
// Re-encodes every image that the pages of `document` draw, each once, as compress_pdf does;
// returns how many were re-encoded. Only in a build with MuPDF.
int recompress_images(MuDocument& document, int quality, Job* job = nullptr);
// The sizes of the JPEGs that recompress_images() would put in, in page order; changes nothing.
std::vector<std::size_t> encoded_image_sizes(MuDocument& document, int quality);

// The figures that the window and the CLI say, each rounded to a whole number.
struct CompressionFigures {
    double before_kb, after_kb, saving_percent;  // the saving is negative for a larger output
};
CompressionFigures compression_figures(std::uintmax_t before, std::uintmax_t after);
// "{0:.0f}": the whole number nearest to `value`, halves to even, as the texts show it.
std::string whole(double value);
std::string compression_status(const CompressionFigures& figures, const std::string& output_path);
// "" when images were re-encoded; else the sentence that every image quality gives this file.
std::string same_for_every_quality(const CompressionResult& result);

}  // namespace ferolin
