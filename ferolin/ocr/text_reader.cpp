#include "ferolin/ocr/text_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <utility>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "ferolin/base/capabilities.h"
#include "ferolin/base/failures.h"
#include "ferolin/base/job.h"
#include "ferolin/platform/process.h"
#include "ferolin/platform/system.h"

namespace ferolin {
namespace {

// Where Tesseract's language data lies unless TESSDATA_PREFIX says otherwise: Debian's folder, or
// on Windows the folder beside the programs where the installer puts it.
std::filesystem::path installed_tessdata() {
#ifdef _WIN32
    return program_folder() / "tessdata";
#else
    return "/usr/share/tesseract-ocr/5/tessdata";
#endif
}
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
    return prefix && *prefix ? std::filesystem::path(prefix) : installed_tessdata();
}

void ignore_library_note(const char*) {}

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

// A word as read from the page turned upright, before it is placed.
struct ReadWord {
    std::string text;
    PageRect box;
    std::pair<double, double> start, end;  // of its baseline
    double line_height;
    int line;
};

// A line's baseline: the angle it falls by to the right, in degrees as seen (rows run downward),
// and its length in pixels.
struct LineSlope {
    double degrees;
    double length;
};

// What one reading of a page found.
struct ReadPage {
    std::vector<ReadWord> words;
    std::vector<LineSlope> lines;
    std::string text;
    double sureness = 0;  // the sum of the words' confidences, each weighed by its length
};

ReadPage collect_words(tesseract::ResultIterator& at) {
    ReadPage page;
    do {
        const float confidence = at.Confidence(tesseract::RIL_WORD);
        const std::unique_ptr<char[]> text(at.GetUTF8Text(tesseract::RIL_WORD));
        // A "word" of white space alone is an empty area taken for one.
        if (!text || blank(text.get())) continue;
        // A word with a letter or a digit stays however unsure Tesseract is of it (options such
        // as --no-preserve-root, addresses, table cells read unsure); only specks go.
        if (confidence < LEAST_CONFIDENCE && !has_letter_or_digit(text.get())) continue;
        page.sureness += confidence * static_cast<double>(std::strlen(text.get()));
        const bool starts_line = at.IsAtBeginningOf(tesseract::RIL_TEXTLINE);
        if (!page.text.empty()) page.text += starts_line ? "\n" : " ";
        page.text += text.get();
        int left = 0, top = 0, right = 0, bottom = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!at.BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) continue;
        if (starts_line && at.Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2) && x2 > x1)
            page.lines.push_back({std::atan2(y2 - y1, x2 - x1) * 180 / std::numbers::pi, std::hypot(x2 - x1, y2 - y1)});
        if (!at.Baseline(tesseract::RIL_WORD, &x1, &y1, &x2, &y2)) x1 = left, x2 = right, y1 = y2 = bottom;
        float row_height = 0, descenders = 0, ascenders = 0;
        at.RowAttributes(&row_height, &descenders, &ascenders);
        const double line_height = row_height - descenders;  // descenders lie below zero
        page.words.push_back({text.get(),
                              {double(left), double(top), double(right), double(bottom)},
                              {double(x1), double(y1)},
                              {double(x2), double(y2)},
                              line_height > 0 ? line_height : double(bottom - top),
                              page.words.empty() ? 0 : page.words.back().line + (starts_line ? 1 : 0)});
    } while (at.Next(tesseract::RIL_WORD));
    return page;
}

// The turn (degrees counter-clockwise as seen) that sets most of the page's line length level;
// 0 where the lines lie level already, or too few of them are long enough to show their slope.
double level_turn(std::vector<LineSlope> lines) {
    constexpr double LEAST_LINE = 150;           // pixels: half an inch at 300 dpi
    constexpr double LEAST_TOTAL = 4 * LEAST_LINE;
    constexpr double LEAST_TURN = 0.1, MOST_TURN = 10;  // degrees
    std::erase_if(lines, [](const LineSlope& line) { return line.length < LEAST_LINE; });
    double total = 0;
    for (const LineSlope& line : lines) total += line.length;
    if (total < LEAST_TOTAL) return 0;
    // The slope at the middle of the length, so that a few crooked lines (a stamp, a signature)
    // do not turn the page.
    std::sort(lines.begin(), lines.end(), [](const LineSlope& a, const LineSlope& b) { return a.degrees < b.degrees; });
    double reached = 0;
    for (const LineSlope& line : lines) {
        reached += line.length;
        if (reached < total / 2) continue;
        // A line falling to the right is set level by turning the page counter-clockwise.
        const double turn = line.degrees;
        return std::abs(turn) < LEAST_TURN || std::abs(turn) > MOST_TURN ? 0 : turn;
    }
    return 0;
}

// The words of `read`, read from `raster` turned upright by `turns` quarters, placed in the
// raster as it lies once it is turned by `level` degrees counter-clockwise about its centre.
std::vector<RecognizedWord> placed_words(const ReadPage& read, const GreyRaster& raster, int turns, double level) {
    const bool across = turns % 2 == 1;
    const double centre_x = (across ? raster.height : raster.width) / 2.0;
    const double centre_y = (across ? raster.width : raster.height) / 2.0;
    const double angle = level * std::numbers::pi / 180, c = std::cos(angle), s = std::sin(angle);
    // Rows run downward, so a turn that looks counter-clockwise has the sine's signs swapped.
    const auto levelled = [&](std::pair<double, double> point) -> std::pair<double, double> {
        const double dx = point.first - centre_x, dy = point.second - centre_y;
        return {centre_x + c * dx + s * dy, centre_y - s * dx + c * dy};
    };
    std::vector<RecognizedWord> words;
    words.reserve(read.words.size());
    for (const ReadWord& word : read.words) {
        const auto start = levelled(word.start), end = levelled(word.end);
        const double baseline = (start.second + end.second) / 2;
        const double above = (word.start.second + word.end.second) / 2 - word.box.y0;
        const double below = word.box.y1 - (word.start.second + word.end.second) / 2;
        words.push_back({word.text,
                         {start.first, baseline - above, std::max(end.first, start.first), baseline + below},
                         back_into(raster, turns, start.first, baseline),
                         (4 - turns) % 4 * 90,
                         word.line_height,
                         word.line});
    }
    return words;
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
    // Leptonica's English notes stay out of the user's sight too; failures reach the user as
    // Tesseract's results. (A leptonica without TIFF, as on Windows, notes on every page that it
    // cannot build its bitmap fonts, which recognition does not use.)
    leptSetStderrHandler(ignore_library_note);
    const std::string folder = tessdata_folder().string();
    // Tesseract's own notes (resolution estimates, dictionary loading) stay out of the user's sight.
    engines_->words.SetVariable("debug_file", NULL_DEVICE);
    if (engines_->words.Init(folder.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0)
        throw MissingComponentError(missing_component_message(OCR_COMPONENT));
    engines_->words.SetPageSegMode(tesseract::PSM_AUTO);
    engines_->orientation.SetVariable("debug_file", NULL_DEVICE);
    engines_->orientation_ready = engines_->orientation.Init(folder.c_str(), "osd") == 0;
    if (engines_->orientation_ready) engines_->orientation.SetPageSegMode(tesseract::PSM_OSD_ONLY);
}

TextReader::~TextReader() {
    engines_->words.End();
    engines_->orientation.End();
}

PageReading TextReader::read(const GreyRaster& raster, Job* job, bool straighten) {
    const Orientation found = engines_->orientation_ready ? orientation_of(engines_->orientation, raster) : Orientation{};
    // Tesseract reads a page lying across as it lies too, with the words in a scrambled order; an
    // uncertain half turn is the one to check, as a clean page can be seen upside down.
    const bool both_ways = found.turns == 2 && !found.sure;
    double sureness = 0;
    PageReading reading = read_turned(raster, found.turns, straighten, {job, 0, both_ways ? 50 : 100}, sureness);
    if (!both_ways || (job && job->cancelled())) return reading;
    // Not sure of the turn: the page is read as it lies too, and the surer reading is kept.
    double as_it_lies = 0;
    PageReading other = read_turned(raster, 0, straighten, {job, 50, 50}, as_it_lies);
    return as_it_lies > sureness ? other : reading;
}

PageReading TextReader::read_turned(const GreyRaster& raster, int turns, bool straighten, const ProgressShare& share,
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
    reading.quarter_turns = turns;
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
        const std::unique_ptr<tesseract::ResultIterator> at(reader.GetIterator());
        if (at) {
            const ReadPage read = collect_words(*at);
            // Tesseract reads sloping lines well, but a viewer takes words laid at different
            // heights for different lines: the words are placed on the page turned level.
            reading.straightened_by = straighten ? level_turn(read.lines) : 0;
            reading.words = placed_words(read, raster, turns, reading.straightened_by);
            reading.text = read.text;
            sureness = read.sureness;
        }
    }
    reader.Clear();
    return reading;
}

}  // namespace ferolin
