// UTF-8 inside the programs, UTF-16 at the Windows system calls.
#pragma once

#include <string>

namespace ferolin {

// `utf8` as Windows' wide text; a path gets the long-path prefix where it needs it (absolute
// and longer than the 260 characters of the old limit).
std::wstring wide_text(const std::string& utf8);
std::wstring wide_path(const std::string& utf8);
// `wide` as UTF-8.
std::string utf8_text(const std::wstring& wide);

// What Windows says for the error number `error` (GetLastError), in the user's language.
std::string system_message(unsigned long error);

}  // namespace ferolin
