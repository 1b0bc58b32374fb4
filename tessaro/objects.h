// Finding a handwritten signature: the largest dark 4-connected object that keeps clear of
// the image border, widened by the smaller dark objects near it.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "tessaro/image.h"

namespace tessaro {

// Pixel box with exclusive right and bottom: it covers (right - left) x (bottom - top) pixels.
struct BoundingBox {
    int left, top, right, bottom;
    bool operator==(const BoundingBox&) const = default;
};

using Pixel = std::pair<int, int>;  // (x, y)
using Component = std::vector<Pixel>;

class ConnectedObjectFinder {
public:
    explicit ConnectedObjectFinder(int threshold = 170, int min_size = 300, int edge_margin = 3,
                                   int merge_distance = 60);

    int threshold;       // grey values strictly below are dark
    int min_size;        // smallest pixel count of the largest object
    int edge_margin;     // width of the border band; objects reaching into it are ignored
    int merge_distance;  // largest per-axis gap for merging another object's box

    // The signature's box in the pixels of `image` (RGBA or grey), or none.
    std::optional<BoundingBox> find_signature_bbox(const Image& image) const;

    // The objects that keep clear of the border band, in order of discovery.
    std::vector<Component> _find_components(const Image& image) const;
    // Breadth-first fill from a dark, already visited start pixel: the object and whether it
    // reaches into the border band.
    std::pair<Component, bool> _floodfill(const PixelBuffer& pixels, std::vector<bool>& visited, int width, int height,
                                          int start_x, int start_y) const;
    static BoundingBox _bounding_box(const Component& component);
    bool _is_near(const BoundingBox& bbox, const BoundingBox& other) const;
    static BoundingBox _union(const BoundingBox& bbox, const BoundingBox& other);
};

}  // namespace tessaro
