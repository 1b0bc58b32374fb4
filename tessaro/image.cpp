#include "tessaro/image.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <new>

namespace tessaro {

#ifdef _WIN32

// Windows gives large pages only to programs with a special privilege: plain pages serve.
void* allocate_pixels(std::size_t bytes) {
    return ::operator new(bytes);
}

void release_pixels(void* pixels, std::size_t) {
    ::operator delete(pixels);
}

#else

namespace {

constexpr std::size_t HUGE_PAGE = 2 << 20;

std::size_t whole_huge_pages(std::size_t bytes) {
    return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

}  // namespace

// Large images in huge pages where the system offers them on request (Linux): a 24-megapixel
// photo then needs a few hundred page-table entries instead of tens of thousands.
void* allocate_pixels(std::size_t bytes) {
    if (bytes < 2 * HUGE_PAGE) return ::operator new(bytes);
    void* pixels = std::aligned_alloc(HUGE_PAGE, whole_huge_pages(bytes));
    if (!pixels) throw std::bad_alloc();
    ::madvise(pixels, whole_huge_pages(bytes), MADV_HUGEPAGE);  // only a hint: without, small pages serve
    return pixels;
}

void release_pixels(void* pixels, std::size_t bytes) {
    if (bytes < 2 * HUGE_PAGE) {
        ::operator delete(pixels);
    } else {
        std::free(pixels);
    }
}

#endif

Image to_grey(const Image& image) {
    if (image.channels == 1) return image;
    Image grey(image.width, image.height, 1);
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &image.pixels[i * image.channels];
        grey.pixels[i] = luma(p[0], p[1], p[2]);
    }
    return grey;
}

Image crop(const Image& image, int left, int top, int right, int bottom) {
    Image result(right - left, bottom - top, image.channels);
    const std::size_t row_bytes = static_cast<std::size_t>(result.width) * image.channels;
    for (int y = top; y < bottom; ++y) std::copy_n(image.at(left, y), row_bytes, result.at(0, y - top));
    return result;
}

namespace {

// A new image of the given size whose pixel (x, y) is the source pixel source_of(x, y).
template <typename SourceOf>
Image remap(const Image& image, int width, int height, SourceOf source_of) {
    Image result(width, height, image.channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto [sx, sy] = source_of(x, y);
            std::copy_n(image.at(sx, sy), image.channels, result.at(x, y));
        }
    return result;
}

}  // namespace

Image rotate_clockwise(const Image& image) {
    return remap(image, image.height, image.width, [&](int x, int y) { return std::pair{y, image.height - 1 - x}; });
}

Image rotate_counter_clockwise(const Image& image) {
    return remap(image, image.height, image.width, [&](int x, int y) { return std::pair{image.width - 1 - y, x}; });
}

Image rotate_half_turn(const Image& image) {
    return remap(image, image.width, image.height, [&](int x, int y) {
        return std::pair{image.width - 1 - x, image.height - 1 - y};
    });
}

}  // namespace tessaro
