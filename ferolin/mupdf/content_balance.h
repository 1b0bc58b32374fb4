// Whether a page's content stream leaves the graphics state as it found it, read from its syntax
// alone: what is drawn after it (wrapped in q/Q) then draws as written, without rendering the page.
#pragma once

#include <string_view>

namespace ferolin {

// True when `content` is well formed and closes everything it opens: every string, array and
// dictionary ends, "q" and "Q" pair up without popping more than they pushed, text objects
// (BT/ET) and marked content (BMC, BDC/EMC, which may hide optional content) are closed, and
// every operator is one of PDF's. False when that is not certain: an inline image (its data is
// not read here), an unknown word, anything left open.
bool closes_what_it_opens(std::string_view content);

}  // namespace ferolin
