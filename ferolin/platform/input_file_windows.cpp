/*
 * Holds one Windows handle and gives ReadFile its offset in an OVERLAPPED of its own for each
 * call, so readers do not depend on a shared position. The handle is opened without
 * FILE_FLAG_OVERLAPPED, so each read finishes before the call returns.
 */
#include "ferolin/platform/input_file.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

#include "ferolin/platform/windows_text.h"

namespace ferolin {
namespace {

HANDLE handle_of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
    // Others may go on reading and writing it, as on Linux; a viewer that holds it open is no
    // reason to refuse it.
    const HANDLE handle = ::CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    LARGE_INTEGER size{};
    if (handle == INVALID_HANDLE_VALUE || !::GetFileSizeEx(handle, &size)) {
        const DWORD error = ::GetLastError();
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
        throw std::system_error(static_cast<int>(error), std::system_category(), path);
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    size_ = size.QuadPart;
}

InputFile::~InputFile() {
    ::CloseHandle(handle_of(handle_));
}

std::int64_t InputFile::read_at_most(std::int64_t offset, char* buffer, std::size_t length) const noexcept {
    OVERLAPPED at{};
    // The 64-bit offset is split into halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // ReadFile counts in 32 bits. Uncapped, a length of 4 GiB would become 0 and look like the end
    // of the file; callers get at most 1 GiB per call.
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
    if (::ReadFile(handle_of(handle_), buffer, asked, &got, &at)) return got;
    // With an OVERLAPPED, reading at the end of the file fails with this error instead of
    // succeeding with 0 bytes.
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

std::size_t InputFile::read_at(std::int64_t offset, char* buffer, std::size_t length) const {
    const std::int64_t got = read_at_most(offset, buffer, length);
    if (got < 0) throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), path_);
    return static_cast<std::size_t>(got);
}

}  // namespace ferolin
