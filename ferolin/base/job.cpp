/*
 * Reports progress and honours cancellation in one call, and words that progress for display.
 */
#include "ferolin/base/job.h"

namespace ferolin {

CancelledError::CancelledError() : OperationError(CANCELLED_MESSAGE) {}

CancelledError::CancelledError(const std::string& message) : OperationError(message) {}

void job_step(Job* job, const char* activity, int done, int total, Unit unit) {
    if (!job) return;
    // Asked first, so a cancelled job gets no further progress.
    if (job->cancelled()) throw CancelledError();
    job->progress(activity, done, total, unit);
}

std::string progress_text(const char* activity, int done, int total, Unit unit, int page_percent) {
    if (unit == Unit::percent) return std::string(activity) + " … " + std::to_string(done) + " %";
    // `done` counts finished pages: 36 of 266 shows page 37, 266 of 266 stays at 266.
    const int page = done < total ? done + 1 : total;
    const std::string within = page_percent >= 0 ? " (" + std::to_string(page_percent) + " %)" : "";
    return std::string(activity) + " Seite " + std::to_string(page) + " von " + std::to_string(total) + within + " …";
}

}  // namespace ferolin
