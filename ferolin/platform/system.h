// Small system calls that differ between Linux and Windows.
#pragma once

#include <cstddef>
#include <ctime>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <string.h>
#endif

namespace ferolin {

// How lines end in text files written for the user: CR LF on Windows, where its own programs
// expect it, LF elsewhere.
#ifdef _WIN32
inline constexpr std::string_view LINE_END = "\r\n";
#else
inline constexpr std::string_view LINE_END = "\n";
#endif

// The file that swallows whatever is written to it.
#ifdef _WIN32
inline constexpr const char* NULL_DEVICE = "NUL";
#else
inline constexpr const char* NULL_DEVICE = "/dev/null";
#endif

// `time` in UTC.
inline std::tm utc_time(std::time_t time) {
    std::tm utc{};
#ifdef _WIN32
    ::gmtime_s(&utc, &time);
#else
    ::gmtime_r(&time, &utc);
#endif
    return utc;
}

// Overwrites `size` bytes at `data` with zeros in a way the compiler keeps (a password).
inline void erase_securely(void* data, std::size_t size) {
#ifdef _WIN32
    ::SecureZeroMemory(data, size);
#else
    ::explicit_bzero(data, size);
#endif
}

}  // namespace ferolin
