// The commands of ferolin-cli: each parses its arguments, calls one operation and prints
// one line on success.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ferolin/base/job.h"

namespace ferolin::cli {

// A wrong command line; the text is the German usage hint.
struct UsageError {
    std::string hint;
};

// Runs a command with its arguments; `job` hears the progress of commands that walk pages.
using Run = int (*)(const std::vector<std::string>& args, Job* job);

// What runs the command `name` of the tool table (ferolin/operations/tools.h), or null.
Run command_runner(std::string_view name);

}  // namespace ferolin::cli
