// The commands of ferolin-cli: each parses its arguments, calls one operation and prints
// one line on success.
#pragma once

#include <string>
#include <vector>

namespace ferolin::cli {

// A wrong command line; the text is the German usage hint.
struct UsageError {
    std::string hint;
};

struct Command {
    const char* name;
    const char* usage;  // argument synopsis shown by --help
    int (*run)(const std::vector<std::string>& args);
    // Whether the command reads the capability flags. Only those commands probe the optional
    // components, which saves their start-up cost on the basic PDF commands.
    bool uses_mupdf = false;    // reads HAVE_MUPDF
    bool uses_imaging = false;  // reads HAVE_IMAGING
};

const std::vector<Command>& commands();

}  // namespace ferolin::cli
