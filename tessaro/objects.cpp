/*
 * Searches the grey version of an image for dark 4-connected objects and returns one box around
 * the largest of them and its neighbours. `_find_components` scans the rows and lets `_floodfill`
 * collect each object, with a shared `visited` map that keeps a pixel from being taken twice.
 * `find_signature_bbox` then sorts the objects by pixel count and grows the largest one's box,
 * which depends on that order.
 */
#include "tessaro/objects.h"

#include <algorithm>
#include <deque>

namespace tessaro {

ConnectedObjectFinder::ConnectedObjectFinder(int threshold_, int min_size_, int edge_margin_, int merge_distance_)
    : threshold(threshold_), min_size(min_size_), edge_margin(edge_margin_), merge_distance(merge_distance_) {}

std::optional<BoundingBox> ConnectedObjectFinder::find_signature_bbox(const Image& image) const {
    std::vector<Component> components = _find_components(image);
    if (components.empty()) return std::nullopt;
    std::stable_sort(components.begin(), components.end(),
                     [](const Component& a, const Component& b) { return a.size() > b.size(); });
    // The limit applies to the largest object alone; a dot of a few pixels can still join its box.
    if (static_cast<int>(components.front().size()) < min_size) return std::nullopt;

    BoundingBox signature = _bounding_box(components.front());
    for (std::size_t i = 1; i < components.size(); ++i) {
        const BoundingBox other = _bounding_box(components[i]);
        // Nearness is measured against the box as grown so far. At a distance of 60, a right edge
        // of 100 takes in an object from 150 to 180, and then one starting at 230.
        if (_is_near(signature, other)) signature = _union(signature, other);
    }
    return signature;
}

std::vector<Component> ConnectedObjectFinder::_find_components(const Image& image) const {
    const Image grey = to_grey(image);
    const int width = grey.width, height = grey.height;
    std::vector<bool> visited(static_cast<std::size_t>(width) * height, false);
    std::vector<Component> components;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t index = static_cast<std::size_t>(y) * width + x;
            if (visited[index]) continue;
            visited[index] = true;
            if (grey.pixels[index] >= threshold) continue;
            auto [component, touches_border] = _floodfill(grey.pixels, visited, width, height, x, y);
            if (!touches_border) components.push_back(std::move(component));
        }
    }
    return components;
}

std::pair<Component, bool> ConnectedObjectFinder::_floodfill(const PixelBuffer& pixels, std::vector<bool>& visited,
                                                             int width, int height, int start_x, int start_y) const {
    std::deque<Pixel> queue{{start_x, start_y}};
    Component component;
    bool touches_border = false;
    const int m = edge_margin;
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        component.emplace_back(x, y);
        // The fill goes on after reaching the border, since the rest would otherwise be found
        // later as an object of its own.
        if (x < m || y < m || x >= width - m || y >= height - m) touches_border = true;
        const Pixel neighbours[] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& [nx, ny] : neighbours) {
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            const std::size_t index = static_cast<std::size_t>(ny) * width + nx;
            if (visited[index]) continue;
            // Marked when queued, not when taken out, so that several neighbours cannot queue the
            // same pixel.
            visited[index] = true;
            if (pixels[index] >= threshold) continue;
            queue.emplace_back(nx, ny);
        }
    }
    return {std::move(component), touches_border};
}

// Needs at least one pixel. A row from x = 4 to x = 6 gives left 4 and right 7, a width of 3.
BoundingBox ConnectedObjectFinder::_bounding_box(const Component& component) {
    BoundingBox box{component.front().first, component.front().second, component.front().first + 1,
                    component.front().second + 1};
    for (const auto& [x, y] : component) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
    }
    return box;
}

// The limit itself counts as near: at right 100 and distance 60, a left edge of 160 passes and 161
// does not.
bool ConnectedObjectFinder::_is_near(const BoundingBox& bbox, const BoundingBox& other) const {
    const int d = merge_distance;
    return !(other.left > bbox.right + d || other.right < bbox.left - d || other.top > bbox.bottom + d ||
             other.bottom < bbox.top - d);
}

BoundingBox ConnectedObjectFinder::_union(const BoundingBox& bbox, const BoundingBox& other) {
    return {std::min(bbox.left, other.left), std::min(bbox.top, other.top), std::max(bbox.right, other.right),
            std::max(bbox.bottom, other.bottom)};
}

}  // namespace tessaro
