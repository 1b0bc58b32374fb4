// Text recognition of rendered pages with Tesseract: German, English or both, one recognizer
// per job, reused page after page. Pages turned in the scan are found and read upright.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ferolin/base/page_rect.h"

namespace ferolin {

class Job;

// A grey raster: one byte per pixel, rows `stride` bytes apart.
struct GreyRaster {
    const unsigned char* pixels;
    int width;
    int height;
    int stride;
    int dpi;
};

// A recognised word and where its ink lies once the page is straightened (see
// PageReading::straightened_by). `box` is in pixels of the page as it was read, upright;
// `origin` (the start of the baseline) and `turn` (the direction the text runs, in degrees
// counter-clockwise as seen) place it in the raster as it lies.
struct RecognizedWord {
    std::string text;  // UTF-8
    PageRect box;
    std::pair<double, double> origin;
    int turn;
    double line_height;  // of the word's line, in pixels: one size for the whole line
    int line;            // which line of the page it is on, counted in reading order
};

// Whether Tesseract's language data for German, English and orientation is installed.
bool text_recognition_installed();

struct PageReading {
    std::vector<RecognizedWord> words;
    std::string text;
    int quarter_turns = 0;  // how the page lay: quarter turns counter-clockwise from upright
    // The turn, in degrees counter-clockwise as seen about the raster's centre, that sets the
    // page's lines level; the words lie where their ink is once the page is turned so. 0 where
    // the page lay straight or was not to be straightened.
    double straightened_by = 0;
    double pixels_per_point = 1;  // of the raster, for whoever placed the page in it
    bool damaged_image = false;   // an image of the page could not be decoded whole
};

class TextReader {
public:
    // `languages` as Tesseract names them: "deu", "eng" or "deu+eng". Throws
    // MissingComponentError when the language data is missing.
    explicit TextReader(const std::string& languages);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // The words of `raster` in reading order, and its text with a line break after each line;
    // a page turned by a quarter or half turn is read upright (where the turn found is uncertain,
    // the page is read both ways and the surer reading kept). With `straighten`, a page whose
    // lines slope is read as if turned level (see PageReading::straightened_by). A cancelled
    // `job` stops the reading within the page; what was read so far is not returned. The job
    // hears how far the page has come.
    PageReading read(const GreyRaster& raster, Job* job = nullptr, bool straighten = true);

private:
    // The part of a page's progress (in percent) that one reading of it takes.
    struct ProgressShare {
        Job* job;
        int from;
        int share;
    };
    PageReading read_turned(const GreyRaster& raster, int turns, bool straighten, const ProgressShare& share,
                            double& sureness);

    struct Engines;
    std::unique_ptr<Engines> engines_;
};

}  // namespace ferolin
