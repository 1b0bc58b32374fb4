#include "ferolin/operations/recognition.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "ferolin/base/capabilities.h"
#include "ferolin/base/failures.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/operations/protection.h"

#ifdef FEROLIN_WITH_TESSERACT
#include "ferolin/mupdf/jpeg_warnings.h"
#include "ferolin/mupdf/mupdf_canvas.h"
#include "ferolin/operations/page_reading.h"
#endif

namespace ferolin {
namespace {

// Where a page was too large to be read at the full resolution, and nothing was found on it.
std::string coarse_note(const RecognitionResult& result) {
    if (result.read_coarsely.empty()) return "";
    const auto [page, dpi] = result.read_coarsely.front();
    std::string note = " Seite " + std::to_string(page) + " ist so groß, dass sie nur mit " + std::to_string(dpi) +
                       " dpi gelesen werden konnte";
    if (result.read_coarsely.size() > 1)
        note += " (ebenso " + std::to_string(result.read_coarsely.size() - 1) + " weitere Seite(n))";
    return note + ".";
}

#ifdef FEROLIN_WITH_TESSERACT
// A page is read at RECOGNITION_DPI, or less where it is so large (a photo placed one point per
// pixel, say) that the raster would exceed this many pixels: A4 at 300 dpi has 8.7 million.
constexpr double MOST_PIXELS = 12e6;

double pixels_per_point(const MuPage& page) {
    const PageRect visible = page.visible_rect();
    const double area = std::max(visible.width() * visible.height(), 1.0);
    return std::min(RECOGNITION_DPI / 72.0, std::sqrt(MOST_PIXELS / area));
}

// Lays the words over their ink on the page: each at its baseline, as tall and as wide as its
// ink, turned as the page lay in the scan. Returns how many were laid.
int lay_words(PageCanvas& canvas, const PageReading& reading) {
    const double scale = reading.pixels_per_point;
    int laid = 0;
    for (std::size_t i = 0; i < reading.words.size(); ++i) {
        const RecognizedWord& word = reading.words[i];
        const double size = word.line_height / scale;
        const double x = word.origin.first / scale, y = word.origin.second / scale;
        // Within a line, a word and the space after it reach to the next word, as set text does:
        // viewers then find the line's words and its columns as in a printed page.
        const RecognizedWord* next = i + 1 < reading.words.size() ? &reading.words[i + 1] : nullptr;
        const bool spaced = next && next->line == word.line && next->box.x0 > word.box.x1;
        const std::string text = spaced ? word.text + " " : word.text;
        const double width = (spaced ? next->box.x0 - word.box.x0 : word.box.width()) / scale;
        if (word.turn != 0) canvas.turn_about(word.turn, x, y);
        try {
            canvas.draw_hidden_text(text, "Helvetica", size, x, y, width);
            ++laid;
        } catch (const InvalidInputError&) {
            // A letter no face can set (a rare symbol) drops its word; it is never set as "?".
        }
        if (word.turn != 0) canvas.end_turn();
    }
    return laid;
}
#endif

}  // namespace

void require_text_recognition() {
    require_mupdf();
    if (!capabilities().ocr)
        throw MissingComponentError(missing_component_message(OCR_COMPONENT));
}

#ifdef FEROLIN_WITH_TESSERACT

namespace {

// A page whose text covers little of an image over most of it (a page number or a stamp on a
// scan) is a scan still.
bool scan_with_a_little_text(const MuPage& page) {
    const PageRect visible = page.visible_rect();
    const double area = std::max(visible.width() * visible.height(), 1.0);
    const PageBlocks blocks = page.blocks();
    double text = 0, largest_image = 0;
    for (const PageRect& block : blocks.text) text += block.width() * block.height();
    for (const PageRect& image : blocks.images) largest_image = std::max(largest_image, image.width() * image.height());
    return largest_image >= 0.5 * area && text <= 0.05 * area;
}

}  // namespace

bool needs_recognition(const MuPage& page) {
    return page.text_lines().empty() || scan_with_a_little_text(page);
}

PageReading read_page(TextReader& reader, MuPage& page, Job* job, bool straighten) {
    const double scale = pixels_per_point(page);
    const JpegWarningWatch damage;
    const auto grey = page.render(scale, true);
    const bool damaged_image = damage.seen();
    PageReading reading = reader.read(
        {grey->samples, grey->w, grey->h, static_cast<int>(grey->stride), static_cast<int>(std::lround(scale * 72))}, job,
        straighten);
    reading.pixels_per_point = scale;
    reading.damaged_image = damaged_image;
    return reading;
}

namespace {

// What reading one page found: that it had text of its own, or what the recognizer read.
struct PageOutcome {
    bool had_text = false;
    std::optional<PageReading> reading;
};

constexpr const char* READING = "Erkenne Text auf";

// The job as a thread that reads one page sees it: the threads tell their progress one at a
// time, each naming its own page; it stops when the job is cancelled or another thread failed.
class PageJob : public Job {
public:
    PageJob(Job* job, std::mutex& lock, const std::atomic<bool>& stop, int page, int count)
        : job_(job), lock_(lock), stop_(stop), page_(page), count_(count) {}
    void progress(const char*, int, int, Unit) override {}
    void page_progress(int percent) override {
        if (!job_) return;
        const std::lock_guard told(lock_);
        job_->progress(READING, page_, count_, Unit::pages);
        job_->page_progress(percent);
    }
    bool cancelled() const override { return stop_ || (job_ && job_->cancelled()); }

private:
    Job* job_;
    std::mutex& lock_;
    const std::atomic<bool>& stop_;
    int page_, count_;
};

// Reads every page that needs it, the pages shared among as many threads as there are cores
// (each with its own document and recognizer); the outcomes come in page order.
std::vector<PageOutcome> read_pages(const std::string& input_path, MuDocument& document,
                                    const RecognitionOptions& options, Job* job) {
    const int count = document.page_count();
    std::vector<PageOutcome> outcomes(count);
    std::atomic<int> next{0};
    int done = 0;  // pages finished, told under progress_lock
    std::atomic<bool> stop{false};
    std::mutex progress_lock, failure_lock;
    std::exception_ptr failure;
    const auto fail = [&](std::exception_ptr error) {
        const std::lock_guard lock(failure_lock);
        if (!failure) failure = error;
        stop = true;
    };
    // Each finished page is told once, in rising order, and is where a cancel takes effect;
    // after a cancel or a failure no thread tells more.
    const auto finish_page = [&] {
        const std::lock_guard told(progress_lock);
        if (stop) return;
        const int finished = ++done;
        if (finished == count) return;  // told with the total below
        try {
            job_step(job, READING, finished, count);
        } catch (...) {
            stop = true;
            throw;
        }
    };
    // Pages are taken one by one; a thread starts its recognizer at its first page without text.
    const auto read_on = [&](MuDocument& from) {
        std::unique_ptr<TextReader> reader;
        for (int index; !stop && (index = next++) < count;) {
            MuPage page = from.load_page(index);
            if (!needs_recognition(page)) {
                outcomes[index].had_text = true;
            } else {
                if (!reader) reader = std::make_unique<TextReader>(options.languages);
                PageJob page_job(job, progress_lock, stop, index, count);
                outcomes[index].reading = read_page(*reader, page, &page_job, options.straighten);
            }
            finish_page();
        }
    };
    job_step(job, READING, 0, count);
    constexpr int MOST_HELPERS = 3;  // each recognizer holds its language data
    const int helpers =
        std::clamp(std::min(static_cast<int>(std::thread::hardware_concurrency()) - 1, count - 1), 0, MOST_HELPERS);
    {
        std::vector<std::jthread> threads;
        for (int h = 0; h < helpers; ++h) {
            threads.emplace_back([&] {
                try {
                    MuContext own_context;
                    MuDocument own(own_context, input_path);
                    read_on(own);
                } catch (...) {
                    fail(std::current_exception());
                }
            });
        }
        try {
            read_on(document);
        } catch (...) {
            fail(std::current_exception());
        }
    }  // the helpers have stopped
    if (failure) std::rethrow_exception(failure);
    job_step(job, READING, count, count);
    return outcomes;
}

}  // namespace

RecognitionResult recognize_text(const std::string& input_path, const std::string& output_path,
                                 const RecognitionOptions& options, Job* job) {
    require_text_recognition();
    MuContext context;
    MuDocument document(context, input_path);
    document.require_unprotected();
    return reading(input_path, [&] {
        const std::vector<PageOutcome> outcomes = read_pages(input_path, document, options, job);
        RecognitionResult result;
        result.pages = static_cast<int>(outcomes.size());
        SharedResources resources(document);
        for (int index = 0; index < result.pages; ++index) {
            const PageOutcome& outcome = outcomes[index];
            if (outcome.had_text) {
                ++result.had_text;
                continue;
            }
            if (!outcome.reading) continue;  // cancelled before it was read
            const PageReading& reading = *outcome.reading;
            if (reading.damaged_image) result.damaged_images.push_back(index + 1);
            if (reading.words.empty()) {
                const int dpi = static_cast<int>(std::lround(reading.pixels_per_point * 72));
                if (dpi < RECOGNITION_DPI) result.read_coarsely.emplace_back(index + 1, dpi);
                continue;
            }
            MuPage page = document.load_page(index);
            PageCanvas canvas(page, resources);
            if (lay_words(canvas, reading) == 0) continue;
            if (reading.straightened_by != 0) {
                const PageRect visible = page.visible_rect();
                canvas.turn_existing_content(reading.straightened_by, (visible.x0 + visible.x1) / 2,
                                             (visible.y0 + visible.y1) / 2);
                ++result.straightened;
            }
            canvas.finish();
            // Shown upright, the page reads in order in every viewer, and a reader sees it so.
            if (reading.quarter_turns != 0) page.turn_clockwise(4 - reading.quarter_turns);
            ++result.recognized;
        }
        if (result.recognized == 0 && result.had_text == 0)
            throw InvalidInputError("In " + quoted_name(input_path) +
                                    " wurde kein Text erkannt: Keine Seite enthält lesbare Schrift." +
                                    coarse_note(result) + damaged_images_note(result.damaged_images) +
                                    " Es wurde nichts gespeichert. Ein schärferer, gerader Scan mit 300 dpi hilft oft.");
        document.save(output_path, false, nullptr, job);
        return result;
    });
}

#else

RecognitionResult recognize_text(const std::string&, const std::string&, const RecognitionOptions&, Job*) {
    require_text_recognition();
    return {};
}

#endif

std::string scanned_pages_hint(const PdfInfo& info) {
    if (!info.scanned_pages || *info.scanned_pages == 0) return "";
    return "Die Datei enthält " + std::to_string(*info.scanned_pages) +
           " gescannte Seite(n) ohne Text. Mit „Text erkennen“ wird sie lesbar.";
}

std::string recognition_status(const RecognitionResult& result, const std::string& output_path) {
    std::string status = "Text auf " + std::to_string(result.recognized) + " von " + std::to_string(result.pages) +
                         " Seite(n) erkannt, gespeichert unter " + output_path;
    if (result.had_text) status += ". " + std::to_string(result.had_text) + " Seite(n) hatten schon Text";
    if (result.straightened)
        status += ". " + std::to_string(result.straightened) + " schräg gescannte Seite(n) gerade ausgerichtet";
    const int without = result.pages - result.recognized - result.had_text;
    if (without > 0) status += ". Auf " + std::to_string(without) + " Seite(n) wurde kein Text erkannt";
    if (!result.read_coarsely.empty()) status += "." + coarse_note(result);
    if (!result.damaged_images.empty()) status += "." + damaged_images_note(result.damaged_images);
    return status;
}

}  // namespace ferolin
