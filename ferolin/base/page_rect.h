// A rectangle in page space: points, origin at the top-left corner of the visible page,
// y growing downward.
#pragma once

namespace ferolin {

struct PageRect {
    double x0, y0, x1, y1;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

}  // namespace ferolin
