// What a long operation tells whoever started it, and what it asks: how far it has come, and
// whether to stop. The window runs operations as jobs and the CLI prints their progress; an
// operation that is given no job just runs.
#pragma once

#include <string>

#include "ferolin/base/failures.h"

namespace ferolin {

// What a job counts: pages, or, where a library tells only that, percent of the work.
enum class Unit { pages, percent };

class Job {
public:
    virtual ~Job() = default;
    // `done` of `total` pages are finished (or `done` percent, of 100); `activity` says what
    // is done, as a German verb for "… Seite 3 von 9": "Komprimiere", "Signiere".
    virtual void progress(const char* activity, int done, int total, Unit unit) = 0;
    // Whether the job is to stop at the next page.
    virtual bool cancelled() const = 0;
    // How far the work on the page in hand has come, in percent: told by work that can take
    // long on one page (text recognition), so that a slow page is no long silence. By default
    // the job lets it pass.
    virtual void page_progress(int percent) { (void)percent; }
};

// The job was cancelled; nothing was written, unless the message says otherwise.
class CancelledError : public OperationError {
public:
    CancelledError();
    explicit CancelledError(const std::string& message);
};

inline constexpr const char* CANCELLED_MESSAGE = "Abgebrochen. Es wurde nichts gespeichert.";

// Reports progress to `job`, if any, and throws CancelledError when it is cancelled: called by
// operations before each page and once more when all are done.
void job_step(Job* job, const char* activity, int done, int total, Unit unit = Unit::pages);

// What the window shows of a job's progress: "Komprimiere Seite 37 von 266 …", naming the page
// in work (the last one once all are done), or "Schreibe die Datei … 37 %"; with `page_percent`
// how far that page has come: "Erkenne Text auf Seite 3 von 25 (40 %) …".
std::string progress_text(const char* activity, int done, int total, Unit unit = Unit::pages, int page_percent = -1);

}  // namespace ferolin
