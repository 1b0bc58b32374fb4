// Whether a document holds objects that MuPDF's writer could merge: its search for them compares
// every object with every other, which for thousands of alike content streams takes seconds.
#pragma once

extern "C" {
#include <mupdf/pdf.h>
}

namespace ferolin {

// The garbage collection level (pdf_write_options::do_garbage) that writes `document` as small as
// level 4 does, found in one pass over its objects: 4 when two streams are alike (dictionary and
// data), 3 when two other objects are, else 2 (unused objects dropped, the rest renumbered). When
// an object cannot be read, 4, as the writer then decides itself.
int merge_level_needed(fz_context* context, pdf_document* document);

}  // namespace ferolin
