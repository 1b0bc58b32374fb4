// tessaro-cli IN OUT.png [--rotate cw|ccw|180|none]: the signature processor on the command line.
#include <iostream>
#include <map>
#include <string>

#include <vips/vips8>

#include "tessaro/processor.h"

namespace {

int usage(const std::string& hint) {
    std::cerr << hint << "\nAufruf: tessaro-cli EINGABE AUSGABE.png [--rotate cw|ccw|180|none]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, tessaro::Image (*)(const tessaro::Image&)> rotations = {
        {"cw", tessaro::rotate_clockwise},
        {"ccw", tessaro::rotate_counter_clockwise},
        {"180", tessaro::rotate_half_turn},
        {"none", nullptr}};
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::cout << "Aufruf: tessaro-cli EINGABE AUSGABE.png [--rotate cw|ccw|180|none]\n";
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::cout << "Tessaro 1.4\n";
        return 0;
    }
    if (argc != 3 && argc != 5) return usage("Falsche Anzahl von Argumenten.");
    std::string rotation = "none";
    if (argc == 5) {
        if (std::string(argv[3]) != "--rotate" || !rotations.count(argv[4])) return usage("Unbekannte Option.");
        rotation = argv[4];
    }
    if (!tessaro::start_image_library(argv[0])) {
        std::cerr << "libvips konnte nicht gestartet werden.\n";
        return 1;
    }
    try {
        tessaro::SignatureProcessor processor;
        auto result = processor.process(argv[1]);
        if (!result) {
            std::cout << "Keine Signatur erkannt.\n";
            return 1;
        }
        // Only a crop that is taller than wide is turned, as in the window.
        if (result->height > result->width && rotations.at(rotation)) *result = rotations.at(rotation)(*result);
        processor.save_png(*result, argv[2]);
        std::cout << "Signatur erkannt.\n" << result->width << " x " << result->height << " Pixel\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
