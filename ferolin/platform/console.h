// The command line and the terminal, as the command-line programs meet them.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ferolin {

// The program's arguments in UTF-8, without the program's name. On Windows they are read from
// the wide command line, as `argv` holds them in the system's code page.
std::vector<std::string> program_arguments(int argc, char** argv);

// Output to the terminal in UTF-8, so that the German letters show as they are; system messages
// (a full disk, a missing permission) in the user's language.
void prepare_console();

// Whether standard input, or standard error, is a terminal someone looks at.
bool input_is_terminal();
bool error_is_terminal();

// Writes `text` to standard error at once, without any buffer or lock: safe while the program
// is being interrupted.
void write_to_error_now(const std::string& text);

// Appends the first line of standard input to `line`, without its line end; stops once `line`
// holds more than `most` bytes (the caller reserves `most` + 4, so that no copy is left behind by
// growing). At a Windows console the line is read as typed and given in UTF-8.
void read_input_line(std::string& line, std::size_t most);

// Keeps what is typed at a terminal from showing while it lives (a password being read).
class HiddenInput {
public:
    HiddenInput();
    ~HiddenInput();
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    struct State;  // the terminal's settings before
    std::unique_ptr<State> state_;
};

}  // namespace ferolin
