// The files a tool writes one per page (split, PDF to images), as one piece of work: when it
// stops before the last page (a failure, a cancelled job, an interrupted program), the files it
// created are removed again, so that a folder never keeps the first half of a document's pages.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ferolin/base/job.h"
#include "ferolin/platform/output_file.h"

namespace ferolin {

class PageFileSet {
public:
    explicit PageFileSet(std::string folder) : folder_(std::move(folder)) {}
    // Removes the files created unless all were kept; an interrupted program then ends by its
    // signal, saying on standard error which files had been replaced already.
    ~PageFileSet();
    PageFileSet(const PageFileSet&) = delete;
    PageFileSet& operator=(const PageFileSet&) = delete;

    // Writes the file at `path` through `write`, noting whether it replaced one; `write` is
    // asked to leave the sync of a new file to the set. Throws CancelledError when the program
    // was interrupted. Several threads may write files of one set at once.
    void write(const std::string& path, const std::function<void(NewFileSync sync)>& write);
    // All pages are written: puts every file on the disk, then the files stay.
    void keep();
    // What a cancel leaves: nothing, or the files that were replaced already (the user agreed
    // to replacing them; their old content is gone).
    CancelledError cancelled() const;

private:
    std::string folder_;
    InterruptionDeferred interruption_;
    std::mutex lock_;  // over what follows
    std::vector<std::string> created_;
    int replaced_ = 0;
    bool kept_ = false;
};

}  // namespace ferolin
