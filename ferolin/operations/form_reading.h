// Where a form's widgets are, in which order a reader meets them, and the text printed beside
// a field that names it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>

#include "ferolin/base/page_rect.h"

namespace ferolin {

// A widget's place: its page (from 0) and its rectangle in the page's space.
struct WidgetPlace {
    int page = 0;
    double left = 0, bottom = 0, right = 0, top = 0;
};

// The widgets of every page, in reading order: the page's /Tabs order where it sets one (row,
// column, structure or annotation order), else the document's structure order where the
// structure holds the page's widgets, else top to bottom and left to right.
struct ReadingOrder {
    std::map<QPDFObjGen, int> rank;  // widget: its place among all widgets
    std::map<QPDFObjGen, WidgetPlace> places;
};
ReadingOrder reading_order(QPDF& pdf);

// Finds the words printed on the pages of a PDF, for naming fields by the text beside them.
class PrintedLabels {
public:
    explicit PrintedLabels(const std::string& path);
    ~PrintedLabels();
    PrintedLabels(const PrintedLabels&) = delete;
    PrintedLabels& operator=(const PrintedLabels&) = delete;

    // The text nearest to the left of `place` on the same line, else on the line just above it;
    // empty when there is none. A trailing colon is left out.
    std::string label_for(const WidgetPlace& place);

private:
    struct Word {
        std::string text;
        double left, top, right, bottom;  // from the page's top left
    };
    const std::vector<Word>& words_of(int page);

    struct Document;
    std::unique_ptr<Document> document_;
    std::map<int, std::vector<Word>> pages_;
    std::map<int, double> heights_;
};

}  // namespace ferolin
