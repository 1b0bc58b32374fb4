// tessaro-cli IN OUT.png [--rotate cw|ccw|180|none]: the signature processor on the command line.
#include <iostream>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include <vips/vips8>

#include "tessaro/output.h"
#include "tessaro/processor.h"

namespace {

// The arguments in UTF-8. Windows hands main its arguments in the ANSI code page, which has no
// room for most names, so they are taken from the wide command line there; the console is
// switched to UTF-8 for the German texts.
std::vector<std::string> utf8_arguments(int argc, char** argv) {
#ifdef _WIN32
    ::SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> arguments;
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) arguments.push_back(tessaro::utf8_from_path(wide[i]));
        ::LocalFree(wide);
    }
    if (static_cast<int>(arguments.size()) == argc) return arguments;
#endif
    return std::vector<std::string>(argv, argv + argc);
}

int usage(const std::string& hint) {
    std::cerr << hint << "\nAufruf: tessaro-cli EINGABE AUSGABE.png [--rotate cw|ccw|180|none]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = utf8_arguments(argc, argv);
    const std::map<std::string, tessaro::Image (*)(const tessaro::Image&)> rotations = {
        {"cw", tessaro::rotate_clockwise},
        {"ccw", tessaro::rotate_counter_clockwise},
        {"180", tessaro::rotate_half_turn},
        {"none", nullptr}};
    if (argc == 2 && args[1] == "--help") {
        std::cout << "Aufruf: tessaro-cli EINGABE AUSGABE.png [--rotate cw|ccw|180|none]\n";
        return 0;
    }
    if (argc == 2 && args[1] == "--version") {
        std::cout << "Tessaro 1.4\n";
        return 0;
    }
    if (argc != 3 && argc != 5) return usage("Falsche Anzahl von Argumenten.");
    std::string rotation = "none";
    if (argc == 5) {
        if (args[3] != "--rotate" || !rotations.count(args[4])) return usage("Unbekannte Option.");
        rotation = args[4];
    }
    if (!tessaro::start_image_library(argv[0])) {
        std::cerr << "libvips konnte nicht gestartet werden.\n";
        return 1;
    }
    try {
        tessaro::SignatureProcessor processor;
        auto result = processor.process(args[1]);
        if (!result) {
            std::cout << "Keine Signatur erkannt.\n";
            return 1;
        }
        // Only a crop that is taller than wide is turned, as in the window.
        if (result->height > result->width && rotations.at(rotation)) *result = rotations.at(rotation)(*result);
        processor.save_png(*result, args[2]);
        std::cout << "Signatur erkannt.\n" << result->width << " x " << result->height << " Pixel\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
