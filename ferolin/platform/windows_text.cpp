/*
 * Converts text between UTF-8 and UTF-16 for Windows calls, makes paths absolute and puts system
 * errors into words. Both conversions ask for the length first and then fill a string of that
 * size; an empty text returns early, because the system calls refuse a length of 0.
 */
#include "ferolin/platform/windows_text.h"

#include <windows.h>

#include <vector>

namespace ferolin {

std::wstring wide_text(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::wstring wide_path(const std::string& utf8) {
    const std::wstring path = wide_text(utf8);
    if (path.empty() || path.rfind(L"\\\\?\\", 0) == 0) return path;
    // Absolute, with backslashes only: some calls (ReplaceFileW) take nothing else, and the
    // long-path prefix needs it.
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    // The first call counted the terminating null, this one does not, so resize cuts it off.
    full.resize(::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr));
    constexpr std::size_t OLD_LIMIT = 260;
    // A full path of 247 characters is returned as it is; from 248 on it gets the prefix.
    if (full.size() < OLD_LIMIT - 12) return full;  // room for a temporary name's suffix
    // A network path such as \\server\share\a becomes \\?\UNC\server\share\a.
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string utf8_text(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                          nullptr);
    return utf8;
}

std::string system_message(unsigned long error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // A number without a system text still gives a message, such as "Fehler 5".
    std::wstring message = length ? std::wstring(text, length) : L"Fehler " + std::to_wstring(error);
    if (text) ::LocalFree(text);
    // System texts usually end with a full stop and a line break, which would disturb the sentence
    // around them.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return utf8_text(message);
}

}  // namespace ferolin
