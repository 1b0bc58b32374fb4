#include "ferolin/ocr/text_reader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "ferolin/base/capabilities.h"
#include "ferolin/base/failures.h"
#include "ferolin/base/job.h"

namespace ferolin {
namespace {

// Where Tesseract looks for its language data unless TESSDATA_PREFIX says otherwise.
constexpr const char* DEBIAN_TESSDATA = "/usr/share/tesseract-ocr/5/tessdata";
// Below this confidence (0 to 100) a "word" without a letter or digit is mostly specks of dust or
// a stamp's texture.
constexpr float LEAST_CONFIDENCE = 40;
// Orientation detection below this confidence keeps the page as it lies.
constexpr float LEAST_TURN_CONFIDENCE = 2;
// From this confidence on, a half turn found is taken as it is; below it, a clean upright page
// can be seen upside down, so the page is read both ways.
constexpr float SURE_TURN_CONFIDENCE = 14;

std::filesystem::path tessdata_folder() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    return prefix && *prefix ? std::filesystem::path(prefix) : std::filesystem::path(DEBIAN_TESSDATA);
}

// A grey raster in a buffer of its own, rows packed.
struct OwnedRaster {
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
};

// `raster` turned counter-clockwise by `quarter_turns` quarters.
OwnedRaster turned(const GreyRaster& raster, int quarter_turns) {
    OwnedRaster result;
    const bool across = quarter_turns % 2 == 1;
    result.width = across ? raster.height : raster.width;
    result.height = across ? raster.width : raster.height;
    result.pixels.resize(static_cast<std::size_t>(result.width) * result.height);
    for (int y = 0; y < raster.height; ++y) {
        const unsigned char* row = raster.pixels + static_cast<std::size_t>(y) * raster.stride;
        for (int x = 0; x < raster.width; ++x) {
            int tx = x, ty = y;
            switch (quarter_turns) {
                case 1: tx = y, ty = raster.width - 1 - x; break;                       // counter-clockwise
                case 2: tx = raster.width - 1 - x, ty = raster.height - 1 - y; break;
                case 3: tx = raster.height - 1 - y, ty = x; break;                      // clockwise
                default: break;
            }
            result.pixels[static_cast<std::size_t>(ty) * result.width + tx] = row[x];
        }
    }
    return result;
}

// The raster at half its size (each pixel the mean of four): orientation shows as well there,
// and is found in a quarter of the time.
OwnedRaster halved(const GreyRaster& raster) {
    OwnedRaster half;
    half.width = raster.width / 2;
    half.height = raster.height / 2;
    half.pixels.resize(static_cast<std::size_t>(half.width) * half.height);
    for (int y = 0; y < half.height; ++y) {
        const unsigned char* upper = raster.pixels + static_cast<std::size_t>(2 * y) * raster.stride;
        const unsigned char* lower = upper + raster.stride;
        for (int x = 0; x < half.width; ++x)
            half.pixels[static_cast<std::size_t>(y) * half.width + x] =
                static_cast<unsigned char>((upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1] + 2) / 4);
    }
    return half;
}

// Maps a point of the raster turned by `quarter_turns` back into the raster itself.
std::pair<double, double> back_into(const GreyRaster& raster, int quarter_turns, double tx, double ty) {
    switch (quarter_turns) {
        case 1: return {raster.width - ty, tx};
        case 2: return {raster.width - tx, raster.height - ty};
        case 3: return {ty, raster.height - tx};
        default: return {tx, ty};
    }
}

struct Orientation {
    int turns = 0;  // quarters counter-clockwise
    bool sure = true;
};

// How many quarters counter-clockwise the page in `raster` lies turned, as `finder` sees it.
Orientation orientation_of(tesseract::TessBaseAPI& finder, const GreyRaster& raster) {
    constexpr int ENOUGH_DPI = 200;
    const OwnedRaster half = raster.dpi >= ENOUGH_DPI ? halved(raster) : OwnedRaster{};
    if (half.width > 0) {
        finder.SetImage(half.pixels.data(), half.width, half.height, 1, half.width);
        finder.SetSourceResolution(raster.dpi / 2);
    } else {
        finder.SetImage(raster.pixels, raster.width, raster.height, 1, raster.stride);
        finder.SetSourceResolution(raster.dpi);
    }
    int degrees = 0;
    float confidence = 0, script_confidence = 0;
    const char* script = nullptr;
    Orientation found;
    // Tesseract gives clockwise degrees; the page lies turned by as many quarters counter-clockwise.
    if (finder.DetectOrientationScript(&degrees, &confidence, &script, &script_confidence) &&
        confidence >= LEAST_TURN_CONFIDENCE) {
        found.turns = (degrees / 90) % 4;
        found.sure = confidence >= SURE_TURN_CONFIDENCE;
    }
    finder.Clear();
    return found;
}

bool has_letter_or_digit(const char* text) {
    for (; *text; ++text) {
        const auto byte = static_cast<unsigned char>(*text);
        if (std::isalnum(byte) || byte >= 0x80) return true;  // a letter beyond ASCII is two bytes or more
    }
    return false;
}

bool blank(const char* text) {
    for (; *text; ++text)
        if (!std::isspace(static_cast<unsigned char>(*text))) return false;
    return true;
}

// Adds the words that `at` walks, read from `raster` turned upright by `turns` quarters, to
// `reading`. Returns how sure the reading is: the sum of the words' confidences, each weighed by its
// length.
double collect_words(tesseract::ResultIterator& at, const GreyRaster& raster, int turns, PageReading& reading) {
    double sureness = 0;
    do {
        const float confidence = at.Confidence(tesseract::RIL_WORD);
        const std::unique_ptr<char[]> text(at.GetUTF8Text(tesseract::RIL_WORD));
        // A "word" of white space alone is an empty area taken for one.
        if (!text || blank(text.get())) continue;
        // A word with a letter or a digit stays however unsure Tesseract is of it (options such
        // as --no-preserve-root, addresses, table cells read unsure); only specks go.
        if (confidence < LEAST_CONFIDENCE && !has_letter_or_digit(text.get())) continue;
        sureness += confidence * static_cast<double>(std::strlen(text.get()));
        const bool starts_line = at.IsAtBeginningOf(tesseract::RIL_TEXTLINE);
        if (!reading.text.empty()) reading.text += starts_line ? "\n" : " ";
        reading.text += text.get();
        int left = 0, top = 0, right = 0, bottom = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!at.BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) continue;
        const double baseline = at.Baseline(tesseract::RIL_WORD, &x1, &y1, &x2, &y2) ? (y1 + y2) / 2.0 : bottom;
        float row_height = 0, descenders = 0, ascenders = 0;
        at.RowAttributes(&row_height, &descenders, &ascenders);
        const double line_height = row_height - descenders;  // descenders lie below zero
        reading.words.push_back({text.get(),
                                 {double(left), double(top), double(right), double(bottom)},
                                 baseline,
                                 back_into(raster, turns, left, baseline),
                                 (4 - turns) % 4 * 90,
                                 line_height > 0 ? line_height : double(bottom - top),
                                 reading.words.empty() ? 0 : reading.words.back().line + (starts_line ? 1 : 0)});
    } while (at.Next(tesseract::RIL_WORD));
    return sureness;
}

}  // namespace

bool text_recognition_installed() {
    const auto folder = tessdata_folder();
    std::error_code error;
    for (const char* language : {"deu", "eng", "osd"}) {
        if (!std::filesystem::exists(folder / (std::string(language) + ".traineddata"), error)) return false;
    }
    return true;
}

struct TextReader::Engines {
    tesseract::TessBaseAPI words;
    tesseract::TessBaseAPI orientation;
    bool orientation_ready = false;
};

TextReader::TextReader(const std::string& languages) : engines_(std::make_unique<Engines>()) {
    const std::string folder = tessdata_folder().string();
    // Tesseract's own notes (resolution estimates, dictionary loading) stay out of the user's sight.
    engines_->words.SetVariable("debug_file", "/dev/null");
    if (engines_->words.Init(folder.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0)
        throw MissingComponentError(missing_component_message(OCR_COMPONENT));
    engines_->words.SetPageSegMode(tesseract::PSM_AUTO);
    engines_->orientation.SetVariable("debug_file", "/dev/null");
    engines_->orientation_ready = engines_->orientation.Init(folder.c_str(), "osd") == 0;
    if (engines_->orientation_ready) engines_->orientation.SetPageSegMode(tesseract::PSM_OSD_ONLY);
}

TextReader::~TextReader() {
    engines_->words.End();
    engines_->orientation.End();
}

PageReading TextReader::read(const GreyRaster& raster, Job* job) {
    const Orientation found = engines_->orientation_ready ? orientation_of(engines_->orientation, raster) : Orientation{};
    // Tesseract reads a page lying across as it lies too, with the words in a scrambled order; an
    // uncertain half turn is the one to check, as a clean page can be seen upside down.
    const bool both_ways = found.turns == 2 && !found.sure;
    double sureness = 0;
    PageReading reading = read_turned(raster, found.turns, {job, 0, both_ways ? 50 : 100}, sureness);
    reading.quarter_turns = found.turns;
    if (!both_ways || (job && job->cancelled())) return reading;
    // Not sure of the turn: the page is read as it lies too, and the surer reading is kept.
    double as_it_lies = 0;
    PageReading other = read_turned(raster, 0, {job, 50, 50}, as_it_lies);
    return as_it_lies > sureness ? other : reading;
}

PageReading TextReader::read_turned(const GreyRaster& raster, int turns, const ProgressShare& share,
                                    double& sureness) {
    Job* job = share.job;
    OwnedRaster upright;
    auto& reader = engines_->words;
    if (turns == 0) {
        reader.SetImage(raster.pixels, raster.width, raster.height, 1, raster.stride);
    } else {
        upright = turned(raster, turns);
        reader.SetImage(upright.pixels.data(), upright.width, upright.height, 1, upright.width);
    }
    reader.SetSourceResolution(raster.dpi);
    PageReading reading;
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void* asking, int) { return static_cast<const ProgressShare*>(asking)->job->cancelled(); };
    monitor.cancel_this = const_cast<ProgressShare*>(&share);
    // Tesseract tells its percent as each word is read: the job hears it, so that a large page
    // is no long silence.
    monitor.progress_callback2 = [](tesseract::ETEXT_DESC* state, int, int, int, int) {
        const auto* part = static_cast<const ProgressShare*>(state->cancel_this);
        part->job->page_progress(part->from + state->progress * part->share / 100);
        return true;
    };
    if (reader.Recognize(job ? &monitor : nullptr) == 0 && !(job && job->cancelled())) {
        const std::unique_ptr<tesseract::ResultIterator> words(reader.GetIterator());
        if (words) sureness = collect_words(*words, raster, turns, reading);
    }
    reader.Clear();
    return reading;
}

}  // namespace ferolin
