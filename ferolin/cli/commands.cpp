#include "ferolin/cli/commands.h"

#include <iostream>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_lists.h"
#include "ferolin/operations/page_operations.h"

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

// Reads a whole number argument, or throws a usage error naming it.
long long whole_number(const std::string& text, const char* what) {
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size()) throw UsageError{std::string(what) + " ist keine ganze Zahl: " + text};
    return value;
}

void expect_arguments(const std::vector<std::string>& args, std::size_t count) {
    if (args.size() != count) throw UsageError{"Falsche Anzahl von Argumenten."};
}

int split(const std::vector<std::string>& args) {
    expect_arguments(args, 2);
    const int count = split_pdf(args[0], args[1]);
    std::cout << "Erfolg: " << count << " Seiten wurden in " << args[1] << " gespeichert.\n";
    return 0;
}

int remove(const std::vector<std::string>& args) {
    expect_arguments(args, 3);
    const auto pages = parse_page_list(args[2], count_pages(args[0]));
    remove_pages(args[0], args[1], {pages.begin(), pages.end()});
    std::cout << "Erfolg: " << pages.size() << " Seite(n) entfernt, gespeichert unter " << args[1] << "\n";
    return 0;
}

int extract(const std::vector<std::string>& args) {
    expect_arguments(args, 4);
    const long long first = whole_number(args[2], "ERSTE");
    const long long last = whole_number(args[3], "LETZTE");
    extract_pages(args[0], args[1], first, last);
    std::cout << "Erfolg: Seiten " << first << " bis " << last << " extrahiert, gespeichert unter " << args[1] << "\n";
    return 0;
}

int rotate(const std::vector<std::string>& args) {
    expect_arguments(args, 3);
    if (args[2] != "90" && args[2] != "180" && args[2] != "270") throw UsageError{"Winkel muss 90, 180 oder 270 sein."};
    rotate_pdf(args[0], args[1], std::stoi(args[2]));
    std::cout << "Erfolg: Datei um " << args[2] << " Grad gedreht, gespeichert unter " << args[1] << "\n";
    return 0;
}

}  // namespace

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"merge", "-o AUSGABE EINGABE1 EINGABE2 [EINGABE...]", merge},
        {"split", "EINGABE ZIELORDNER", split},
        {"remove-pages", "EINGABE AUSGABE SEITENLISTE", remove},
        {"extract", "EINGABE AUSGABE ERSTE LETZTE", extract},
        {"rotate", "EINGABE AUSGABE 90|180|270", rotate},
    };
    return table;
}

}  // namespace ferolin::cli
