// make-test-image OUT.jpg|OUT.png [WIDTH HEIGHT]: writes a signature-like image (dark strokes
// on white), for the benchmarks.
#include <iostream>
#include <string>

#include "support/mupdf_probe.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::cerr << "Aufruf: make-test-image AUSGABE [BREITE HÖHE]\n";
        return 2;
    }
    const int width = argc == 4 ? std::stoi(argv[2]) : 1200, height = argc == 4 ? std::stoi(argv[3]) : 300;
    ferolin::test_support::write_test_image(argv[1], width, height, ferolin::test_support::ImageLook::ink);
    return 0;
}
