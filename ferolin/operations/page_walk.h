// Going through every page of a document as a job: the job hears of each page before it is
// worked on, and once all are done; a cancelled job stops at the next page.
#pragma once

#include "ferolin/mupdf/mupdf_document.h"
#include "ferolin/base/job.h"

namespace ferolin {

// Calls `use(page, index)` for every page of `document`; `activity` names the work for the job
// ("Komprimiere").
template <typename Use>
void walk_pages(MuDocument& document, Job* job, const char* activity, Use&& use) {
    const int count = document.page_count();
    for (int index = 0; index < count; ++index) {
        job_step(job, activity, index, count);
        MuPage page = document.load_page(index);
        use(page, index);
    }
    job_step(job, activity, count, count);
}

}  // namespace ferolin
