// The geometry inside signing: the free-place search and the words for a place. Only
// signing and its tests use it.
#pragma once

#include <string>
#include <vector>

#include "ferolin/base/page_rect.h"

namespace ferolin {

struct FreePlace {
    double y0, y1;
    bool found;
};
bool _rects_overlap(const PageRect& a, const PageRect& b);
FreePlace _find_free_signature_y(const std::vector<PageRect>& occupied, double block_x0, double block_x1,
                                 double block_y0, double block_y1, const PageRect& page_rect);
std::string _describe_position(const std::string& position, double block_y0, double rect_height, bool extended);

// A length in centimetres with one decimal and a decimal point: "5.1".
std::string centimetres(double points);

}  // namespace ferolin
