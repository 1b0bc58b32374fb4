// The files a tool writes one per page (split, PDF to images), as one piece of work: when it
// stops before the last page (a failure, a cancelled job), the files it created are removed
// again, so that a folder never keeps the first half of a document's pages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ferolin/base/job.h"

namespace ferolin {

class PageFileSet {
public:
    PageFileSet() = default;
    ~PageFileSet();
    PageFileSet(const PageFileSet&) = delete;
    PageFileSet& operator=(const PageFileSet&) = delete;

    // Writes the file at `path` through `write`, noting whether it replaced one.
    void write(const std::string& path, const std::function<void()>& write);
    // All pages are written: the files stay.
    void keep() { kept_ = true; }
    // What a cancel leaves: nothing, or the files that were replaced already (the user agreed
    // to replacing them; their old content is gone).
    CancelledError cancelled() const;

private:
    std::vector<std::string> created_;
    int replaced_ = 0;
    bool kept_ = false;
};

}  // namespace ferolin
