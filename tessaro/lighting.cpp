#include "tessaro/lighting.h"

#include <algorithm>
#include <vector>

namespace tessaro {
namespace {

constexpr int BLOCK = 8;
// Paper brightness varying by more than this many grey levels counts as uneven light.
constexpr int UNEVEN = 30;

// A grey image of `width` x `height` values, each the largest (or the mean) of the `radius`
// neighbourhood in `source`.
std::vector<int> neighbourhood(const std::vector<int>& source, int width, int height, int radius, bool largest) {
    std::vector<int> result(source.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int best = 0, sum = 0, count = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int sx = std::clamp(x + dx, 0, width - 1), sy = std::clamp(y + dy, 0, height - 1);
                    const int value = source[static_cast<std::size_t>(sy) * width + sx];
                    best = std::max(best, value);
                    sum += value;
                    ++count;
                }
            result[static_cast<std::size_t>(y) * width + x] = largest ? best : sum / count;
        }
    return result;
}

}  // namespace

Image paper_brightness(const Image& grey) {
    const int blocks_wide = (grey.width + BLOCK - 1) / BLOCK, blocks_high = (grey.height + BLOCK - 1) / BLOCK;
    std::vector<int> blocks(static_cast<std::size_t>(blocks_wide) * blocks_high, 0);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x) {
            int& block = blocks[static_cast<std::size_t>(y / BLOCK) * blocks_wide + x / BLOCK];
            block = std::max(block, static_cast<int>(*grey.at(x, y)));
        }
    // Strokes are thinner than a block, so each block's brightest value is paper; the blocks
    // are only widened a little, so that the edge of a shadow stays sharp.
    const std::vector<int> paper =
        neighbourhood(blocks, blocks_wide, blocks_high, 1, false);

    // Bilinear between block centres.
    Image result(grey.width, grey.height, 1);
    for (int y = 0; y < grey.height; ++y) {
        const double by = std::clamp((y + 0.5) / BLOCK - 0.5, 0.0, blocks_high - 1.0);
        const int y0 = static_cast<int>(by), y1 = std::min(y0 + 1, blocks_high - 1);
        const double fy = by - y0;
        for (int x = 0; x < grey.width; ++x) {
            const double bx = std::clamp((x + 0.5) / BLOCK - 0.5, 0.0, blocks_wide - 1.0);
            const int x0 = static_cast<int>(bx), x1 = std::min(x0 + 1, blocks_wide - 1);
            const double fx = bx - x0;
            const auto at = [&](int px, int py) { return paper[static_cast<std::size_t>(py) * blocks_wide + px]; };
            const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
            const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
            *result.at(x, y) = static_cast<std::uint8_t>(top * (1 - fy) + bottom * fy + 0.5);
        }
    }
    return result;
}

namespace {

Image divide(const Image& grey, const Image& paper) {
    Image flat(grey.width, grey.height, 1);
    for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
        const int value = grey.pixels[i] * 255 / std::max<int>(paper.pixels[i], 1);
        flat.pixels[i] = static_cast<std::uint8_t>(std::min(value, 255));
    }
    return flat;
}

}  // namespace

Image flatten_light(const Image& image) {
    const Image grey = to_grey(image);
    return divide(grey, paper_brightness(grey));
}

std::optional<Image> flatten_uneven_light(const Image& image) {
    const Image grey = to_grey(image);
    if (grey.pixels.empty()) return std::nullopt;
    const Image paper = paper_brightness(grey);
    // The spread of the paper's brightness, without the few places where thick ink darkens
    // whole blocks.
    std::vector<std::uint8_t> levels(paper.pixels.begin(), paper.pixels.end());
    const auto low = levels.begin() + levels.size() / 20, high = levels.begin() + levels.size() * 19 / 20;
    std::nth_element(levels.begin(), low, levels.end());
    const int darkest = *low;
    std::nth_element(levels.begin(), high, levels.end());
    if (*high - darkest <= UNEVEN) return std::nullopt;
    return divide(grey, paper);
}

}  // namespace tessaro
