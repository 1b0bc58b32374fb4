// Writing output files on Windows: a hidden temporary file beside the target, flushed to the
// disk, then put in place with ReplaceFileW (which keeps the replaced file's attributes and
// security) or MoveFileExW for a new file. Ctrl+C and closing the console remove it.
#include "ferolin/platform/output_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>

#include "ferolin/base/failures.h"
#include "ferolin/platform/output_file_parts.h"
#include "ferolin/base/paths.h"
#include "ferolin/platform/windows_text.h"

namespace ferolin {
namespace {

namespace fs = std::filesystem;

using output_parts::write_failure;
using output_parts::writing;

FileWriteError write_failure(DWORD error, const std::string& path) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE ||
        error == ERROR_UNABLE_TO_REMOVE_REPLACED) {
        return FileWriteError("Die Datei " + quoted_name(path) +
                              " ist in einem anderen Programm geöffnet (etwa einem PDF-Betrachter) und kann nicht "
                              "ersetzt werden. Schließen Sie sie dort und versuchen Sie es erneut. Sie ist unverändert.");
    }
    return write_failure(path, system_message(error));
}

// Temporary files being written, removed when the console is interrupted or closed. The
// handler runs on a thread of its own, so the paths live in fixed buffers.
struct PendingFile {
    std::atomic_flag claimed = ATOMIC_FLAG_INIT;
    std::atomic<bool> used{false};
    wchar_t path[32768] = {};
};
std::array<PendingFile, 8> pending_files;

std::atomic<int> deferring{0};
std::atomic<bool> deferred_interruption{false};

BOOL WINAPI remove_pending_files_and_stop(DWORD) {
    if (deferring.load() > 0 && !deferred_interruption.exchange(true)) return TRUE;
    for (auto& file : pending_files) {
        if (file.used) ::DeleteFileW(file.path);
    }
    return FALSE;  // the default handler ends the program
}

void install_interrupt_cleanup() {
    static const bool installed = ::SetConsoleCtrlHandler(remove_pending_files_and_stop, TRUE);
    (void)installed;
}

class PendingRegistration {
public:
    explicit PendingRegistration(const std::wstring& path) {
        install_interrupt_cleanup();
        for (auto& file : pending_files) {
            if (path.size() >= std::size(file.path)) break;
            if (file.claimed.test_and_set()) continue;
            std::copy(path.begin(), path.end(), file.path);
            file.path[path.size()] = L'\0';
            file.used = true;
            slot_ = &file;
            break;
        }
    }
    ~PendingRegistration() {
        if (!slot_) return;
        slot_->used = false;
        slot_->claimed.clear();
    }
    PendingRegistration(const PendingRegistration&) = delete;
    PendingRegistration& operator=(const PendingRegistration&) = delete;

private:
    PendingFile* slot_ = nullptr;
};

fs::path folder_of(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Whether another program holds the file open so that it cannot be replaced (a PDF viewer
// shares it for reading only): asked before any work, so that the user hears it at once.
bool held_by_another_program(const std::string& path) {
    const HANDLE handle = ::CreateFileW(wide_path(path).c_str(), DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// Refuses what writing must not replace: a folder or device, a write-protected file, and a
// file another program holds. Returns whether there is a file to replace.
bool check_replaced(const std::string& output_path) {
    const DWORD attributes = ::GetFileAttributesW(wide_path(output_path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        throw InvalidInputError("Die Ausgabe " + quoted_name(output_path) +
                                " ist keine gewöhnliche Datei (sondern etwa ein Ordner oder ein Gerät) und wird nicht "
                                "ersetzt.");
    }
    if (attributes & FILE_ATTRIBUTE_READONLY)
        throw InvalidInputError("Die Datei " + quoted_name(output_path) + " ist schreibgeschützt und wird nicht ersetzt.");
    if (held_by_another_program(output_path)) throw write_failure(ERROR_SHARING_VIOLATION, output_path);
    return true;
}

struct Temporary {
    std::string target;
    bool replaces = false;
    std::string path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::unique_ptr<PendingRegistration> pending;
};

void close_handle(Temporary& temporary) {
    if (temporary.handle != INVALID_HANDLE_VALUE) ::CloseHandle(std::exchange(temporary.handle, INVALID_HANDLE_VALUE));
}

void remove_temporary(Temporary& temporary) {
    close_handle(temporary);
    if (!temporary.path.empty()) ::DeleteFileW(wide_path(temporary.path).c_str());
}

// A new, empty, hidden file beside `target`, open for writing and registered for removal on
// interruption from the moment it exists. Returns 0 or an error number.
DWORD create_temporary(const std::string& target, Temporary& temporary) {
    const fs::path target_path = native_path(target);
    const fs::path folder = folder_of(target_path);
    output_parts::TemporaryNames names(utf8_path(target_path.filename()), 200, ::GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = utf8_path(folder / native_path(names.next()));
        const std::wstring wide = wide_path(path);
        auto pending = std::make_unique<PendingRegistration>(wide);
        const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                           CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return error;
        }
        // Libraries open it by this name: the full one, which long paths need.
        temporary.path = utf8_text(wide);
        temporary.handle = handle;
        temporary.pending = std::move(pending);
        return 0;
    }
    return ERROR_FILE_EXISTS;
}

Temporary prepare_output(const std::string& output_path) {
    Temporary temporary;
    temporary.target = output_path;
    temporary.replaces = check_replaced(output_path);
    if (const DWORD error = create_temporary(output_path, temporary)) throw write_failure(error, output_path);
    return temporary;
}

// Puts the written file on the disk: a power cut leaves the old file or the new one.
DWORD flush_to_disk(const std::string& path) {
    const HANDLE handle = ::CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
    const DWORD error = ::FlushFileBuffers(handle) ? 0 : ::GetLastError();
    ::CloseHandle(handle);
    return error;
}

void finish(Temporary& temporary, const std::string& output_path) {
    close_handle(temporary);
    if (const DWORD error = flush_to_disk(temporary.path)) throw write_failure(error, output_path);
    const std::wstring from = wide_path(temporary.path), to = wide_path(temporary.target);
    if (temporary.replaces) {
        // The replaced file's attributes (its hidden bit among them) and security go to the new one.
        if (!::ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            throw write_failure(::GetLastError(), output_path);
        return;
    }
    ::SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw write_failure(::GetLastError(), output_path);
}

}  // namespace

struct ScratchFile::State {
    Temporary file;
};

ScratchFile::ScratchFile(const std::string& output_path) : state_(std::make_unique<State>()) {
    if (const DWORD error = create_temporary(output_path, state_->file)) throw write_failure(error, output_path);
    close_handle(state_->file);
}

ScratchFile::~ScratchFile() {
    remove_temporary(state_->file);
}

const std::string& ScratchFile::path() const {
    return state_->file.path;
}

void write_output_file(const std::string& output_path,
                       const std::function<void(const std::string& temporary_path)>& write,
                       const OutputCheck& check, NewFileSync) {
    Temporary temporary = prepare_output(output_path);
    close_handle(temporary);
    try {
        writing(temporary.path, output_path, [&] { write(temporary.path); });
        if (check) check(temporary.path);
        finish(temporary, output_path);
    } catch (...) {
        remove_temporary(temporary);
        throw;
    }
}

void write_output_stream(const std::string& output_path, const std::function<void(std::FILE* file)>& write,
                         const OutputCheck& check, NewFileSync) {
    Temporary temporary = prepare_output(output_path);
    const int descriptor = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(temporary.handle), _O_BINARY);
    std::FILE* file = descriptor >= 0 ? ::_fdopen(descriptor, "wb") : nullptr;
    if (!file) {
        if (descriptor >= 0) {
            ::_close(descriptor);  // closes the handle too
            temporary.handle = INVALID_HANDLE_VALUE;
        }
        remove_temporary(temporary);
        throw write_failure(ERROR_OPEN_FAILED, output_path);
    }
    temporary.handle = INVALID_HANDLE_VALUE;  // the stream owns it now
    try {
        writing(temporary.path, output_path, [&] { write(file); });
        const bool written = std::fflush(file) == 0 && !std::ferror(file);
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (!written || !closed) throw write_failure(ERROR_WRITE_FAULT, output_path);
        if (check) check(temporary.path);
        finish(temporary, output_path);
    } catch (...) {
        if (file) std::fclose(file);
        remove_temporary(temporary);
        throw;
    }
}

void sync_folder(const std::string&) {
    // Each file was flushed before it was moved into place; NTFS keeps its folders' entries in
    // its journal.
}

InterruptionDeferred::InterruptionDeferred() {
    install_interrupt_cleanup();
    ++deferring;
}

InterruptionDeferred::~InterruptionDeferred() {
    --deferring;
}

bool InterruptionDeferred::interrupted() const {
    return deferred_interruption;
}

void InterruptionDeferred::end_if_interrupted() const {
    if (deferred_interruption) ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace ferolin
