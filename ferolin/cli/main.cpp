// ferolin-cli: the PDF operations of Ferolin for terminal and batch use.

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "ferolin/cli/commands.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/operations/conversions.h"
#include "ferolin/operations/tools.h"
#include "ferolin/platform/console.h"
#include "ferolin/platform/process.h"

namespace {

// Ends the general help and the help of a single command alike. It brings its own line break, so
// neither adds one.
constexpr const char* OUTPUT_NOTE =
    "Eine vorhandene Ausgabedatei wird ohne Rückfrage ersetzt; der Pfad gilt genau so, wie er angegeben ist.\n";

void print_help(std::ostream& out) {
    out << "Aufruf: ferolin-cli BEFEHL [ARGUMENTE]\n"
           "       ferolin-cli BEFEHL --help\n"
           "       ferolin-cli --version\n\nBefehle:\n";
    for (const auto& tool : ferolin::tools())
        for (const auto& command : tool.commands) out << "  " << command.name << " " << command.usage << "\n";
    out << "\nMit --fortschritt zeigen Befehle, die Seiten durchgehen, \"Seite N von M\" auf der "
           "Fehlerausgabe (auf einem Terminal ohnehin).\n"
        << OUTPUT_NOTE;
}

// Status 2 stands for a wrong command line, while run() gives 1 for an operation that failed, so a
// batch script can tell them apart. The hint goes to standard error and leaves standard output
// free for results.
int usage_failure(const std::string& hint) {
    std::cerr << hint << "\nHilfe: ferolin-cli --help\n";
    return 2;
}

// Prints "Seite N von M" on standard error as a command walks pages: on a terminal over and over
// on one line, which is cleared at the end; elsewhere a line each.
class ProgressLine : public ferolin::Job {
public:
    explicit ProgressLine(bool terminal) : terminal_(terminal) {}
    // `done` counts finished pages, so the page being worked on is done + 1: done 0 of 12 shows
    // "Seite 1 von 12", and done 12 of 12 shows nothing but ends the line. Percentages are shown
    // as they come. On a terminal the new text overwrites the old without erasing it, which leaves
    // no remnants as long as `done` does not shrink within a walk.
    void progress(const char*, int done, int total, ferolin::Unit unit) override {
        if (done >= total) {
            if (terminal_) std::cerr << "\r\033[K" << std::flush;
            return;
        }
        const std::string text = unit == ferolin::Unit::percent
                                     ? std::to_string(done) + " %"
                                     : "Seite " + std::to_string(done + 1) + " von " + std::to_string(total);
        // One write for the line: standard error is unbuffered, and thousands of pages would
        // otherwise cost three system calls each.
        const std::string line = terminal_ ? "\r" + text : text + "\n";
        std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
    bool cancelled() const override { return false; }

private:
    bool terminal_;
};

// Help is answered before anything is probed, so it needs none of the libraries. Otherwise the
// components the command declares are probed first and the capabilities frozen after them, before
// the runner is looked up. A command can stand in the tool table and still have no runner; that
// gives status 1, not a usage failure.
int run(const ferolin::CommandInfo& command, const std::vector<std::string>& rest, bool show_progress) {
    if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
        std::cout << "Aufruf: ferolin-cli " << command.name << " " << command.usage << "\n" << OUTPUT_NOTE;
        return 0;
    }
    if (command.uses_mupdf) ferolin::probe_mupdf();
    if (command.uses_imaging) ferolin::probe_imaging();
    ferolin::freeze_capabilities();
    const ferolin::cli::Run runner = ferolin::cli::command_runner(command.name);
    if (!runner) {
        std::cerr << "Der Befehl " << command.name << " ist in dieser Ausgabe von Ferolin nicht verfügbar.\n";
        return 1;
    }
    ProgressLine progress(ferolin::error_is_terminal());
    try {
        // Without progress the command gets a null job, not a silent one. The job lives on this
        // stack frame, so it is valid only until the runner returns.
        return runner(rest, show_progress ? &progress : nullptr);
    } catch (const ferolin::cli::UsageError& error) {
        // UsageError does not derive from std::exception, so the handler below would not catch it
        // and it needs its own.
        return usage_failure(error.hint + "\nAufruf: ferolin-cli " + command.name + " " + command.usage);
    } catch (const std::exception& error) {
        std::cerr << ferolin::failure_text(error) << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    ferolin::start_with_one_openmp_thread(argv);
    ferolin::prepare_process();
    ferolin::prepare_console();
    ferolin::quiet_poppler();
    std::vector<std::string> args = ferolin::program_arguments(argc, argv);
    if (args.empty()) return usage_failure("Kein Befehl angegeben.");
    if (args[0] == "--help" || args[0] == "-h") {
        print_help(std::cout);
        return 0;
    }
    if (args[0] == "--version") {
        std::cout << ferolin::APP_NAME << " " << ferolin::APP_VERSION << "\n";
        return 0;
    }

    // Progress goes to a terminal by itself, elsewhere when asked for.
    const auto asked = std::find(args.begin() + 1, args.end(), std::string("--fortschritt"));
    // Taken before the erase below, which invalidates `asked`. The search starts behind the
    // command name, which exists because empty arguments were turned away above.
    const bool show_progress = asked != args.end() || ferolin::error_is_terminal();
    // Only the first occurrence is taken out, wherever it stands: BEFEHL a.pdf --fortschritt b.pdf
    // reaches the command as a.pdf and b.pdf.
    if (asked != args.end()) args.erase(asked);
    for (const auto& tool : ferolin::tools()) {
        for (const auto& command : tool.commands) {
            if (args[0] == command.name) return run(command, {args.begin() + 1, args.end()}, show_progress);
        }
    }
    return usage_failure("Unbekannter Befehl: " + args[0]);
}
