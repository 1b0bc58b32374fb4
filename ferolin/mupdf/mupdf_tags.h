// Tags for what a tool adds to a page of a tagged document, so that a screen reader finds it in
// the document's structure: a signature image with its alternative text, a date as a paragraph.
#pragma once

#include <string>

#include "ferolin/mupdf/mupdf_document.h"

namespace ferolin {

class PageTagger {
public:
    explicit PageTagger(MuDocument& document);

    // Whether the document is tagged at all.
    bool tagged() const { return structure_ != nullptr; }
    // A new structure element of type `role` ("Figure", "P") beneath the document's first
    // element, for the next marked-content sequence of `page`, with the alternative text `alt`
    // unless it is empty. Returns the sequence's MCID, or -1 when the document is not tagged or
    // its parent tree has a form that is not extended here (the content then stays untagged).
    int add(MuPage& page, const char* role, const std::string& alt = {});

private:
    fz_context* context_;
    pdf_document* document_;
    pdf_obj* structure_ = nullptr;  // borrowed from the document's catalog
    pdf_obj* parent_ = nullptr;
};

}  // namespace ferolin
