// Images as plain pixel buffers: 8-bit grey (1 channel) or RGBA (4 channels), rows top to
// bottom, no padding. The pixel rules of the signature search work on these directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tessaro {

// Memory for `bytes` of pixels: photo-sized buffers are placed on huge pages where the
// system offers them, which spares most of the page faults of a first pass over them.
void* allocate_pixels(std::size_t bytes);
void release_pixels(void* pixels, std::size_t bytes);

// Allocates pixel buffers without clearing them first: every buffer is written in full
// before it is read, and clearing a photo-sized buffer costs as much as a pass over it.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
    T* allocate(std::size_t count) { return static_cast<T*>(allocate_pixels(count * sizeof(T))); }
    void deallocate(T* pixels, std::size_t count) { release_pixels(pixels, count * sizeof(T)); }
    template <typename U>
    void construct(U* place) {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

using PixelBuffer = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

struct Image {
    int width = 0;
    int height = 0;
    int channels = 4;  // 1 = grey, 4 = RGBA
    PixelBuffer pixels;

    Image() = default;
    // An image whose pixels are left unset, to be written in full by the caller.
    Image(int width_, int height_, int channels_)
        : width(width_),
          height(height_),
          channels(channels_),
          pixels(static_cast<std::size_t>(width_) * height_ * channels_) {}
    Image(int width_, int height_, int channels_, std::uint8_t fill)
        : width(width_),
          height(height_),
          channels(channels_),
          pixels(static_cast<std::size_t>(width_) * height_ * channels_, fill) {}

    std::uint8_t* at(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * channels]; }
    const std::uint8_t* at(int x, int y) const { return &pixels[(static_cast<std::size_t>(y) * width + x) * channels]; }
};

// ITU-R BT.601 luma of one colour, rounded to the nearest integer.
inline std::uint8_t luma(int red, int green, int blue) {
    return static_cast<std::uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

// The image as 8-bit grey (BT.601, alpha not considered); a grey image comes back as it is.
Image to_grey(const Image& image);

// The pixels (left, top) to (right, bottom), right and bottom exclusive.
Image crop(const Image& image, int left, int top, int right, int bottom);

// Turned by 90 degrees clockwise or counter-clockwise, or by 180 degrees; no resampling.
Image rotate_clockwise(const Image& image);
Image rotate_counter_clockwise(const Image& image);
Image rotate_half_turn(const Image& image);

}  // namespace tessaro
