/*
 * Reads lines from std::cin byte by byte and turns terminal echo off through termios while a
 * HiddenInput lives. To hide what is typed, the HiddenInput must exist before read_input_line
 * starts and until it returns.
 */
#include "ferolin/platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <iostream>


namespace ferolin {

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void prepare_console() {
    // System messages (a full disk, a missing permission) in the user's language.
    std::setlocale(LC_MESSAGES, "");
}

bool input_is_terminal() {
    return ::isatty(STDIN_FILENO);
}

bool error_is_terminal() {
    return ::isatty(STDERR_FILENO);
}

void write_to_error_now(const std::string& text) {
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

void read_input_line(std::string& line, std::size_t most) {
    // The size is tested before each read, so no byte is taken and then dropped: with most = 8 the
    // line can reach 9 bytes.
    for (int c; line.size() <= most && (c = std::cin.get()) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
}

struct HiddenInput::State {
    termios saved{};
};

HiddenInput::HiddenInput() {
    auto state = std::make_unique<State>();
    // Without a terminal state_ stays null, and the destructor restores nothing.
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &state->saved) != 0) return;
    termios quiet = state->saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    state_ = std::move(state);
}

HiddenInput::~HiddenInput() {
    if (state_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &state_->saved);
}

}  // namespace ferolin
