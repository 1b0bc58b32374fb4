#include "ferolin/cli/commands.h"

#include <iostream>

#include "ferolin/operations/conventions.h"

namespace ferolin::cli {
namespace {

int merge(const std::vector<std::string>& args) {
    std::string output;
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else {
            inputs.push_back(args[i]);
        }
    }
    if (output.empty() || inputs.size() < 2)
        throw UsageError{"merge braucht -o AUSGABE und mindestens zwei Eingabedateien."};
    merge_pdfs(inputs, output);
    std::cout << "Erfolg: " << inputs.size() << " Dateien zusammengefügt und gespeichert unter " << output
              << "\n";
    return 0;
}

}  // namespace

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"merge", "-o AUSGABE EINGABE1 EINGABE2 [EINGABE...]", merge},
    };
    return table;
}

}  // namespace ferolin::cli
