/*
 * Keeps account of the files a run creates or replaces, so that the destructor can delete the
 * created ones unless keep() succeeded. Calls to write() may overlap; keep() comes once they have
 * returned.
 */
#include "ferolin/operations/page_files.h"

#include <filesystem>

#include "ferolin/platform/console.h"
#include "ferolin/base/paths.h"

namespace ferolin {

PageFileSet::~PageFileSet() {
    if (kept_) {
        interruption_.end_if_interrupted();
        return;
    }
    for (const auto& path : created_) {
        std::error_code ignored;
        std::filesystem::remove(native_path(path), ignored);
    }
    if (!interruption_.interrupted()) return;
    if (replaced_ > 0) write_to_error_now(std::string(cancelled().what()) + "\n");
    interruption_.end_if_interrupted();
}

void PageFileSet::write(const std::string& path, const std::function<void(NewFileSync sync)>& write) {
    if (interruption_.interrupted()) throw cancelled();
    std::error_code error;
    // Asked before writing, since afterwards the file exists either way.
    const bool existed = std::filesystem::exists(native_path(path), error);
    write(NewFileSync::with_its_set);
    // Locked just for the bookkeeping, so threads can write their files in parallel.
    const std::lock_guard guard(lock_);
    if (existed)
        ++replaced_;
    else
        created_.push_back(path);
}

void PageFileSet::keep() {
    if (interruption_.interrupted()) throw cancelled();
    // If this throws, kept_ stays false and the destructor removes the created files.
    sync_folder(folder_);
    kept_ = true;
}

CancelledError PageFileSet::cancelled() const {
    if (replaced_ == 0) return CancelledError();
    return CancelledError("Abgebrochen. " + std::to_string(replaced_) +
                          " vorhandene Datei(en) waren schon ersetzt; neu angelegte Dateien wurden wieder entfernt.");
}

}  // namespace ferolin
