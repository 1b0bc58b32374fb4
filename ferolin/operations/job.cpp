/*
 * Turns a job's cancellation into an exception at its next reported step.
 */
#include "ferolin/operations/job.h"

namespace ferolin {

CancelledError::CancelledError() : OperationError(CANCELLED_MESSAGE) {}

void job_step(Job* job, const char* activity, int done, int total) {
    if (!job) return;
    // Checked before reporting, so a cancelled step shows no progress.
    if (job->cancelled()) throw CancelledError();
    job->progress(activity, done, total);
}

}  // namespace ferolin
