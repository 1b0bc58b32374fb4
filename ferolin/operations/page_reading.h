// Reading a page with text recognition: rendered in grey at RECOGNITION_DPI and handed to the
// job's recognizer. For the tools built with MuPDF and Tesseract.
#pragma once

#include "ferolin/mupdf/mupdf_document.h"
#include "ferolin/ocr/text_reader.h"

namespace ferolin {

// Whether the page is to be read: it shows no text of its own, or only a little over a scan (a
// page number, a stamp), whose own text then stays.
bool needs_recognition(const MuPage& page);

// What `reader` reads on `page`, rendered at RECOGNITION_DPI (less for a huge page); the words'
// boxes are in the pixels of that raster, (0, 0) its top-left corner. With `straighten`, the
// words are placed for the page set level (PageReading::straightened_by). A cancelled `job`
// stops the reading within the page.
PageReading read_page(TextReader& reader, MuPage& page, Job* job = nullptr, bool straighten = false);

}  // namespace ferolin
