#include "ferolin/operations/page_files.h"

#include <unistd.h>

#include <filesystem>

namespace ferolin {

PageFileSet::~PageFileSet() {
    if (kept_) return;
    for (const auto& path : created_) ::unlink(path.c_str());
}

void PageFileSet::write(const std::string& path, const std::function<void()>& write) {
    std::error_code error;
    const bool existed = std::filesystem::exists(path, error);
    write();
    if (existed)
        ++replaced_;
    else
        created_.push_back(path);
}

CancelledError PageFileSet::cancelled() const {
    if (replaced_ == 0) return CancelledError();
    return CancelledError("Abgebrochen. " + std::to_string(replaced_) +
                          " vorhandene Datei(en) waren schon ersetzt; neu angelegte Dateien wurden wieder entfernt.");
}

}  // namespace ferolin
