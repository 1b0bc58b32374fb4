/*
 * Checks the search for connected ink on small images drawn in code. One helper turns rows of text
 * into pixels, the other fills boxes, and a table pairs such images with a finder and the box it
 * must return. The table covers the rules one by one: threshold, smallest size, border margin,
 * merging and ties. The last test looks below that at the pixel order of single components, and at
 * colour input.
 */
#include "tessaro/objects.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

// A grey image from rows of text: '#' is ink (grey 0), '.' is paper (grey 255).
Image picture(const std::vector<std::string>& rows) {
    // The first row sets the width, so all rows must be at least that long.
    Image image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 1, 255);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (rows[y][x] == '#') *image.at(x, y) = 0;
    return image;
}

// A white grey image with filled rectangles of ink (right and bottom exclusive).
Image sheet(int width, int height, const std::vector<BoundingBox>& inks, std::uint8_t ink = 0) {
    Image image(width, height, 1, 255);
    for (const auto& box : inks)
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) *image.at(x, y) = ink;
    return image;
}

// One row of the table. A nullopt in `expected` means that no signature may be found; `what` names
// the row when it fails.
struct FinderCase {
    const char* what;
    Image image;
    ConnectedObjectFinder finder;
    std::optional<BoundingBox> expected;
};

TEST(ConnectedObjectFinderTest, Table) {
    // The arguments are threshold, smallest pixel count, border margin and merge distance.
    const ConnectedObjectFinder small(170, 4, 3, 2);
    // The frame has 384 pixels and the signature exactly 300, so a choice by size alone would take
    // the frame. It must drop out because it lies in the border margin.
    Image framed = sheet(60, 40, {{0, 0, 60, 2}, {0, 38, 60, 40}, {0, 0, 2, 40}, {58, 0, 60, 40}, {20, 15, 40, 30}});
    Image at_threshold = sheet(20, 20, {{8, 8, 12, 12}}, 170);
    Image below_threshold = sheet(20, 20, {{8, 8, 12, 12}}, 169);
    // Boxes exclude their right and bottom edge, so a gap is the next left minus this right: from
    // 10 to 15 is 5 and merges at distance 5, from 10 to 16 does not. Boxes touching at a corner
    // have gap 0, which distance -1 still keeps apart. In the single pass case, 22 - 10 = 12
    // exceeds 6 when tested; the bridge at 16 then widens the box to 17, but the object at 22 gets
    // no second try.
    const FinderCase cases[] = {
        {"all white", sheet(20, 20, {}), small, std::nullopt},
        {"only a border band object", sheet(20, 20, {{1, 5, 4, 15}}), small, std::nullopt},
        {"frame around a signature", framed, ConnectedObjectFinder(170, 300), BoundingBox{20, 15, 40, 30}},
        {"6 pixel image", sheet(6, 6, {{0, 0, 6, 6}}), ConnectedObjectFinder(170, 1), std::nullopt},
        {"grey equal to threshold is light", at_threshold, small, std::nullopt},
        {"one level darker is dark", below_threshold, small, BoundingBox{8, 8, 12, 12}},
        {"corner contact makes two objects",
         picture({"..........", "..........", "..........", "...##.....", "...##.....", ".....##...", ".....##...",
                  "..........", "..........", ".........."}),
         ConnectedObjectFinder(170, 4, 3, 0), BoundingBox{3, 3, 7, 7}},
        {"corner contact, not merged without distance",
         picture({"..........", "..........", "..........", "...##.....", "...##.....", ".....#....", "..........",
                  "..........", "..........", ".........."}),
         ConnectedObjectFinder(170, 4, 3, -1), BoundingBox{3, 3, 5, 5}},
        {"exactly min_size accepted", sheet(20, 20, {{5, 5, 9, 10}}), ConnectedObjectFinder(170, 20),
         BoundingBox{5, 5, 9, 10}},
        {"one pixel fewer refused", sheet(20, 20, {{5, 5, 9, 10}, {12, 12, 14, 14}}), ConnectedObjectFinder(170, 21),
         std::nullopt},
        {"gap of merge_distance columns merges", sheet(40, 20, {{5, 5, 10, 10}, {15, 5, 16, 6}}),
         ConnectedObjectFinder(170, 4, 3, 5), BoundingBox{5, 5, 16, 10}},
        {"one column more does not", sheet(40, 20, {{5, 5, 10, 10}, {16, 5, 17, 6}}),
         ConnectedObjectFinder(170, 4, 3, 5), BoundingBox{5, 5, 10, 10}},
        {"diagonal within both gaps merges", sheet(40, 40, {{5, 5, 10, 10}, {14, 14, 15, 15}}),
         ConnectedObjectFinder(170, 4, 3, 4), BoundingBox{5, 5, 15, 15}},
        // The 2-pixel object at x 22 is too far from the big one when its turn comes (it is
        // tested before the smaller bridge at x 16, which comes later in size order).
        {"single pass by descending size", sheet(40, 20, {{5, 5, 10, 10}, {22, 5, 24, 6}, {16, 12, 17, 13}}),
         ConnectedObjectFinder(170, 4, 3, 6), BoundingBox{5, 5, 17, 13}},
        {"equal size tie goes to raster order", sheet(60, 20, {{40, 4, 44, 8}, {5, 10, 9, 14}}),
         ConnectedObjectFinder(170, 16, 3, 0), BoundingBox{40, 4, 44, 8}},
        {"one pixel box", sheet(20, 20, {{5, 7, 6, 8}}), ConnectedObjectFinder(170, 1), BoundingBox{5, 7, 6, 8}},
    };
    for (const auto& c : cases) {
        const auto found = c.finder.find_signature_bbox(c.image);
        EXPECT_EQ(found.has_value(), c.expected.has_value()) << c.what;
        // The check above has reported any mismatch; this guard keeps an empty optional from being
        // read.
        if (found && c.expected) {
            EXPECT_EQ(*found, *c.expected)
                << c.what << ": " << found->left << "," << found->top << "," << found->right << "," << found->bottom;
        }
    }
}

TEST(ConnectedObjectFinderTest, FloodFillOrderAndRgbaInput) {
    // Margin 0 lets the component at the image corner count.
    const ConnectedObjectFinder finder(170, 1, 0, 0);
    const auto components = finder._find_components(picture({"##.", "##.", "..#"}));
    // (2,2) meets (1,1) only at a corner, so it starts a component of its own.
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(components[0], (Component{{0, 0}, {1, 0}, {0, 1}, {1, 1}})) << "left, right, up, down, breadth first";
    EXPECT_EQ(components[1], (Component{{2, 2}}));

    // RGBA: grey by BT.601 luma, alpha ignored (a transparent pixel is judged by its colour).
    Image rgba(10, 10, 4, 255);
    std::uint8_t* blue = rgba.at(5, 5);
    // 0.114 x 255 rounds to 29, well below 170, so pure blue counts as ink.
    blue[0] = 0, blue[1] = 0, blue[2] = 255, blue[3] = 0;  // luma 29
    const auto box = ConnectedObjectFinder(170, 1).find_signature_bbox(rgba);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (BoundingBox{5, 5, 6, 6}));
}

}  // namespace
}  // namespace tessaro
