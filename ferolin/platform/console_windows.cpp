#include "ferolin/platform/console.h"

#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "ferolin/platform/windows_text.h"

namespace ferolin {

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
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

struct HiddenInput::State {
    HANDLE input;
    DWORD saved;
};

HiddenInput::HiddenInput() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(input, &mode)) return;
    ::SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    state_ = std::make_unique<State>(State{input, mode});
}

HiddenInput::~HiddenInput() {
    if (state_) ::SetConsoleMode(state_->input, state_->saved);
}

}  // namespace ferolin
