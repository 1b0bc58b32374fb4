// Writing on Windows: a hidden temporary file beside the target, flushed to the disk, then put
// in place with ReplaceFileW (which keeps the replaced file's attributes and security) or
// MoveFileExW for a new file. Ctrl+C and closing the console remove it.
#include "tessaro/output.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// The system's own message in the user's language, without its trailing line break.
std::string system_message(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length ? utf8_from_path(fs::path(std::wstring(text, length))) : "Fehler " + std::to_string(error);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

std::runtime_error write_failure(DWORD error, const std::string& filename) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE ||
        error == ERROR_UNABLE_TO_REMOVE_REPLACED) {
        return std::runtime_error("Die Datei " + quoted_name(filename) +
                                  " ist in einem anderen Programm geöffnet und kann nicht ersetzt werden. Schließen Sie "
                                  "sie dort und versuchen Sie es erneut. Sie ist unverändert.");
    }
    return saving_failed(filename, system_message(error));
}

// The one temporary file being written, removed when the console is interrupted or closed.
// The handler runs on a thread of its own, so the path lives in a fixed buffer.
std::atomic<bool> writing{false};
wchar_t temporary_path[32768];

BOOL WINAPI remove_temporary_and_stop(DWORD) {
    if (writing) ::DeleteFileW(temporary_path);
    return FALSE;  // the default handler ends the program
}

class InterruptCleanup {
public:
    explicit InterruptCleanup(const std::wstring& path) {
        static const bool installed = ::SetConsoleCtrlHandler(remove_temporary_and_stop, TRUE);
        (void)installed;
        if (path.size() < std::size(temporary_path)) {
            path.copy(temporary_path, path.size());
            temporary_path[path.size()] = L'\0';
            writing = true;
        }
    }
    ~InterruptCleanup() { writing = false; }
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;
};

// Refuses what must not be replaced at `target` (the file the user named `filename`). Returns
// whether there is a file to replace.
bool check_replaced(const fs::path& target, const std::string& filename) {
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        throw std::runtime_error("Unter " + quoted_name(filename) +
                                 " liegt keine gewöhnliche Datei (sondern etwa ein Ordner oder ein Gerät); sie wird "
                                 "nicht ersetzt.");
    if (attributes & FILE_ATTRIBUTE_READONLY)
        throw std::runtime_error("Die Datei " + quoted_name(filename) + " ist schreibgeschützt und wird nicht ersetzt.");
    // A viewer that shares the file for reading only keeps it from being replaced.
    const HANDLE handle = ::CreateFileW(target.c_str(), DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION)
        throw write_failure(ERROR_SHARING_VIOLATION, filename);
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    return true;
}

// A new, empty, hidden file beside `target`.
fs::path create_temporary(const fs::path& target, const std::string& filename) {
    std::wstring name = L"." + target.filename().wstring();
    if (name.size() > 200) name = L".tessaro";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = target.parent_path() /
                              (name + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(attempt));
        const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
            return path;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            throw write_failure(::GetLastError(), filename);
    }
    throw write_failure(ERROR_FILE_EXISTS, filename);
}

// Puts the written file on the disk: a power cut leaves the old file or the new one.
DWORD flush_to_disk(const std::wstring& path) {
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
    const DWORD error = ::FlushFileBuffers(handle) ? 0 : ::GetLastError();
    ::CloseHandle(handle);
    return error;
}

void put_in_place(const std::wstring& from, const fs::path& target, const std::string& filename, bool replaces) {
    if (const DWORD error = flush_to_disk(from)) throw write_failure(error, filename);
    const std::wstring& to = target.native();
    if (replaces) {
        if (!::ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            throw write_failure(::GetLastError(), filename);
        return;
    }
    ::SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw write_failure(::GetLastError(), filename);
}

}  // namespace

void write_file_safely(const std::string& filename, const std::function<void(const std::string&)>& write) {
    // The whole path: ReplaceFileW does not take a name relative to the current folder.
    const fs::path target = fs::absolute(path_from_utf8(filename));
    const bool replaces = check_replaced(target, filename);
    const fs::path temporary_file = create_temporary(target, filename);
    const std::wstring& wide_temporary = temporary_file.native();
    const std::string temporary = utf8_from_path(temporary_file);
    const InterruptCleanup cleanup(wide_temporary);
    try {
        write(temporary);
    } catch (const std::exception& error) {
        ::DeleteFileW(wide_temporary.c_str());
        const std::string shown = utf8_from_path(target.filename());
        throw saving_failed(filename, without_temporary_name(error.what(), temporary, shown));
    } catch (...) {
        ::DeleteFileW(wide_temporary.c_str());
        throw;
    }
    try {
        put_in_place(wide_temporary, target, filename, replaces);
    } catch (...) {
        ::DeleteFileW(wide_temporary.c_str());
        throw;
    }
}

}  // namespace tessaro
