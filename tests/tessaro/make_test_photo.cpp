// make-test-photo OUT.jpg [WIDTH HEIGHT]: a photo-like JPEG of a signed sheet: slightly uneven
// grey paper with noise and a handwritten-looking stroke, for the Tessaro benchmark.
#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tessaro/processor.h"

#include <vips/vips8>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::cerr << "Aufruf: make-test-photo AUSGABE.jpg [BREITE HÖHE]\n";
        return 2;
    }
    if (!tessaro::start_image_library(argv[0])) return 1;
    const int width = argc == 4 ? std::stoi(argv[2]) : 6000;
    const int height = argc == 4 ? std::stoi(argv[3]) : 4000;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int paper = 225 - 20 * x / width + noise(random);
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(paper);
        }
    // The stroke: a wavy line across the middle third, about width/500 thick.
    const int thickness = std::max(2, width / 500);
    for (int x = width / 3; x < 2 * width / 3; ++x) {
        const double t = static_cast<double>(x - width / 3) / (width / 3);
        const int centre = height / 2 + static_cast<int>(height / 12.0 * std::sin(t * 12) * (1 - t / 2));
        for (int y = centre - thickness; y <= centre + thickness; ++y)
            for (int dx = 0; dx < thickness; ++dx) {
                std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x + dx) * 3];
                p[0] = 30, p[1] = 30, p[2] = 70;
            }
    }
    vips::VImage::new_from_memory(pixels.data(), pixels.size(), width, height, 3, VIPS_FORMAT_UCHAR)
        .jpegsave(argv[1], vips::VImage::option()->set("Q", 90));
    return 0;
}
