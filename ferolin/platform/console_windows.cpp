/*
 * Takes arguments and typed lines from Windows as UTF-16 and hands them on as UTF-8, while
 * redirected input passes through byte by byte. Whether GetConsoleMode succeeds on standard input
 * decides between the two, and also whether HiddenInput changes anything.
 */
#include "ferolin/platform/console.h"

#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "ferolin/platform/windows_text.h"

namespace ferolin {

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    // The pointers and their strings share one block, so a single LocalFree releases them once the
    // texts are converted. On failure the pointer is null and the result stays empty.
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; arguments && i < count; ++i) result.push_back(utf8_text(arguments[i]));
    if (arguments) ::LocalFree(arguments);
    return result;
}

void prepare_console() {
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
}

bool input_is_terminal() {
    return ::_isatty(_fileno(stdin));
}

bool error_is_terminal() {
    return ::_isatty(_fileno(stderr));
}

void write_to_error_now(const std::string& text) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void read_input_line(std::string& line, std::size_t most) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(input, &mode)) {  // a file or a pipe: its bytes as they are
        for (int c; line.size() <= most && (c = std::cin.get()) != EOF && c != '\n';)
            line.push_back(static_cast<char>(c));
        return;
    }
    // The console gives UTF-16; read through a UTF-8 code page, older consoles lose umlauts.
    wchar_t typed[2] = {};
    char bytes[8] = {};
    // One character is added per round, at most 4 bytes in UTF-8: with most = 10, a line of 10
    // bytes can still grow to 14, which is the most + 4 the caller reserves.
    for (DWORD got = 0; line.size() <= most && ::ReadConsoleW(input, typed, 1, &got, nullptr) && got == 1;) {
        if (typed[0] == L'\n') break;
        if (typed[0] == L'\r') continue;
        int count = 1;
        // A character above U+FFFF arrives as two units that must be converted together; U+1F600
        // comes as D83D DE00 and gives 4 bytes.
        if (IS_HIGH_SURROGATE(typed[0]) && ::ReadConsoleW(input, typed + 1, 1, &got, nullptr) && got == 1) count = 2;
        const int length = ::WideCharToMultiByte(CP_UTF8, 0, typed, count, bytes, sizeof bytes, nullptr, nullptr);
        line.append(bytes, static_cast<std::size_t>(std::max(length, 0)));
    }
    ::SecureZeroMemory(typed, sizeof typed);
    ::SecureZeroMemory(bytes, sizeof bytes);
}

struct HiddenInput::State {
    HANDLE input;
    DWORD saved;
};

HiddenInput::HiddenInput() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(input, &mode)) return;
    ::SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    // Set only for a console, so the destructor never restores a mode that was not read.
    state_ = std::make_unique<State>(State{input, mode});
}

HiddenInput::~HiddenInput() {
    if (state_) ::SetConsoleMode(state_->input, state_->saved);
}

}  // namespace ferolin
