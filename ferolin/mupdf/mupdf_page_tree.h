// The pages of a document as its page tree holds them, the way qpdf and poppler count them: a
// /Count that claims more or fewer pages (a damaged or hostile file) decides nothing.
#pragma once

extern "C" {
#include <mupdf/pdf.h>
}

namespace ferolin {

// Walks the page tree (loops and repeated nodes count once, a page named twice counts twice, as
// qpdf, poppler and MuPDF count it) and returns how many pages it holds. Where a /Count says otherwise, the tree is made flat in memory with the right count,
// so that MuPDF's own page lookup finds each page where the walk found it.
int count_and_repair_page_tree(fz_context* context, pdf_document* document);

}  // namespace ferolin
