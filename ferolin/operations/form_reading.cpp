#include "ferolin/operations/form_reading.h"

#include <algorithm>
#include <cmath>
#include <set>

#ifdef FEROLIN_WITH_POPPLER
#include <poppler-document.h>
#include <poppler-page.h>
#endif

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#if !defined(FEROLIN_WITH_POPPLER) && defined(FEROLIN_WITH_MUPDF)
#include "ferolin/mupdf/mupdf_context.h"
#include "ferolin/mupdf/mupdf_document.h"
#endif

namespace ferolin {
namespace {

constexpr int DEEPEST_STRUCTURE = 200;

// The widgets that the structure tree refers to, in its order.
void walk_structure(QPDFObjectHandle element, std::map<QPDFObjGen, int>& order, std::set<QPDFObjGen>& seen,
                    int depth) {
    if (depth > DEEPEST_STRUCTURE) return;
    if (element.isIndirect() && !seen.insert(element.getObjGen()).second) return;
    if (element.isArray()) {
        for (auto& child : element.aitems()) walk_structure(child, order, seen, depth + 1);
        return;
    }
    if (!element.isDictionary()) return;
    if (element.getKey("/Type").isNameAndEquals("/OBJR")) {
        QPDFObjectHandle target = element.getKey("/Obj");
        if (target.isIndirect()) order.emplace(target.getObjGen(), static_cast<int>(order.size()));
        return;
    }
    walk_structure(element.getKey("/K"), order, seen, depth + 1);
}

std::map<QPDFObjGen, int> structure_order(QPDF& pdf) {
    std::map<QPDFObjGen, int> order;
    std::set<QPDFObjGen> seen;
    walk_structure(pdf.getRoot().getKey("/StructTreeRoot").getKey("/K"), order, seen, 0);
    return order;
}

struct PlacedWidget {
    QPDFObjGen widget;
    WidgetPlace place;
    int in_annots;  // its place in the page's /Annots
};

double middle(double low, double high) {
    return (low + high) / 2;
}

// How widgets form lines: in the order of where they start (`start`); a widget that starts
// before the line's first one ends (`end`) joins its line; each line then by `follow`.
struct Lines {
    double (*start)(const WidgetPlace&);
    double (*end)(const WidgetPlace&);
    double (*follow)(const WidgetPlace&);
};

// Rows top to bottom, each from left to right.
constexpr Lines ROWS = {[](const WidgetPlace& at) { return -at.top; }, [](const WidgetPlace& at) { return -at.bottom; },
                        [](const WidgetPlace& at) { return at.left; }};
// Columns left to right, each from top to bottom.
constexpr Lines COLUMNS = {[](const WidgetPlace& at) { return at.left; }, [](const WidgetPlace& at) { return at.right; },
                           [](const WidgetPlace& at) { return -at.top; }};

void sort_in_lines(std::vector<PlacedWidget>& widgets, const Lines& lines) {
    const auto by = [](double (*key)(const WidgetPlace&)) {
        return [key](const PlacedWidget& a, const PlacedWidget& b) { return key(a.place) < key(b.place); };
    };
    std::stable_sort(widgets.begin(), widgets.end(), by(lines.start));
    for (std::size_t first = 0; first < widgets.size();) {
        const double line_end = lines.end(widgets[first].place);
        std::size_t next = first + 1;
        while (next < widgets.size() && lines.start(widgets[next].place) < line_end) ++next;
        std::stable_sort(widgets.begin() + static_cast<long>(first), widgets.begin() + static_cast<long>(next),
                         by(lines.follow));
        first = next;
    }
}

void sort_by_structure(std::vector<PlacedWidget>& widgets, const std::map<QPDFObjGen, int>& structure) {
    // Widgets the structure leaves out follow in row order.
    sort_in_lines(widgets, ROWS);
    std::stable_sort(widgets.begin(), widgets.end(), [&](const PlacedWidget& a, const PlacedWidget& b) {
        const auto rank = [&](const PlacedWidget& w) {
            const auto found = structure.find(w.widget);
            return found == structure.end() ? static_cast<int>(structure.size()) : found->second;
        };
        return rank(a) < rank(b);
    });
}

bool structure_holds_all(const std::vector<PlacedWidget>& widgets, const std::map<QPDFObjGen, int>& structure) {
    return !structure.empty() && std::all_of(widgets.begin(), widgets.end(), [&](const PlacedWidget& w) {
               return structure.count(w.widget) > 0;
           });
}

void sort_page(std::vector<PlacedWidget>& widgets, const std::string& tabs,
               const std::map<QPDFObjGen, int>& structure) {
    if (tabs == "/R") {
        sort_in_lines(widgets, ROWS);
    } else if (tabs == "/C") {
        sort_in_lines(widgets, COLUMNS);
    } else if (tabs == "/S") {
        sort_by_structure(widgets, structure);
    } else if (tabs == "/A" || tabs == "/W") {
        std::stable_sort(widgets.begin(), widgets.end(),
                         [](const PlacedWidget& a, const PlacedWidget& b) { return a.in_annots < b.in_annots; });
    } else if (structure_holds_all(widgets, structure)) {
        sort_by_structure(widgets, structure);
    } else {
        sort_in_lines(widgets, ROWS);
    }
}

WidgetPlace place_of(QPDFAnnotationObjectHelper& widget, int page) {
    const QPDFObjectHandle::Rectangle rect = widget.getRect();
    return {page, std::min(rect.llx, rect.urx), std::min(rect.lly, rect.ury), std::max(rect.llx, rect.urx),
            std::max(rect.lly, rect.ury)};
}

}  // namespace

ReadingOrder reading_order(QPDF& pdf) {
    ReadingOrder order;
    QPDFAcroFormDocumentHelper forms(pdf);
    const std::map<QPDFObjGen, int> structure = structure_order(pdf);
    int page_index = 0;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        std::vector<PlacedWidget> widgets;
        for (auto& widget : forms.getWidgetAnnotationsForPage(page)) {
            const QPDFObjGen id = widget.getObjectHandle().getObjGen();
            if (order.places.count(id)) continue;  // a widget on two pages counts on the first
            widgets.push_back({id, place_of(widget, page_index), static_cast<int>(widgets.size())});
        }
        QPDFObjectHandle tabs = page.getObjectHandle().getKey("/Tabs");
        sort_page(widgets, tabs.isName() ? tabs.getName() : "", structure);
        for (const PlacedWidget& widget : widgets) {
            order.rank.emplace(widget.widget, static_cast<int>(order.rank.size()));
            order.places.emplace(widget.widget, widget.place);
        }
        ++page_index;
    }
    return order;
}

#ifdef FEROLIN_WITH_POPPLER
struct PrintedLabels::Document {
    std::unique_ptr<poppler::document> pdf;
};

PrintedLabels::PrintedLabels(const std::string& path) : document_(std::make_unique<Document>()) {
    document_->pdf.reset(poppler::document::load_from_file(path));
}
#elif defined(FEROLIN_WITH_MUPDF)
// Without poppler (on Windows) MuPDF reads the printed words.
struct PrintedLabels::Document {
    MuContext context;
    std::unique_ptr<MuDocument> pdf;
};

PrintedLabels::PrintedLabels(const std::string& path) : document_(std::make_unique<Document>()) {
    try {
        document_->pdf = std::make_unique<MuDocument>(document_->context, path);
    } catch (const std::exception&) {
        // A file MuPDF cannot read has its fields named by their tooltips and names.
    }
}
#else
// Without a reader of printed text, fields are named by their tooltips and names.
struct PrintedLabels::Document {};

PrintedLabels::PrintedLabels(const std::string&) {}
#endif

PrintedLabels::~PrintedLabels() = default;

const std::vector<PrintedLabels::Word>& PrintedLabels::words_of(int page) {
    const auto known = pages_.find(page);
    if (known != pages_.end()) return known->second;
    std::vector<Word>& words = pages_[page];
#ifdef FEROLIN_WITH_POPPLER
    if (!document_->pdf || document_->pdf->is_locked() || page >= document_->pdf->pages()) return words;
    const std::unique_ptr<poppler::page> read(document_->pdf->create_page(page));
    if (!read) return words;
    heights_[page] = read->page_rect(poppler::crop_box).height();
    for (auto& box : read->text_list()) {
        const poppler::byte_array bytes = box.text().to_utf8();
        const poppler::rectf at = box.bbox();
        words.push_back({std::string(bytes.begin(), bytes.end()), at.left(), at.top(), at.right(), at.bottom()});
    }
#elif defined(FEROLIN_WITH_MUPDF)
    if (!document_->pdf) return words;
    try {
        if (page >= document_->pdf->page_count()) return words;
        const MuPage read = document_->pdf->load_page(page);
        heights_[page] = read.visible_rect().height();
        for (PrintedWord& word : read.words())
            words.push_back({std::move(word.text), word.box.x0, word.box.y0, word.box.x1, word.box.y1});
    } catch (const std::exception&) {
        words.clear();
    }
#endif
    return words;
}

std::string PrintedLabels::label_for(const WidgetPlace& place) {
    const std::vector<Word>& words = words_of(place.page);
    if (words.empty()) return "";
    // The widget's box measured from the page's top, as the words are.
    const double height = heights_[place.page];
    const double top = height - place.top;
    const double bottom = height - place.bottom;
    const double line = std::clamp(bottom - top, 6.0, 24.0);

    // The same line: words whose middle lies within the widget's height, ending left of it;
    // from the nearest, words follow leftwards while the gaps between them stay small.
    std::vector<const Word*> left_words;
    for (const Word& word : words) {
        const double centre = middle(word.top, word.bottom);
        if (centre >= top && centre <= bottom && word.right <= place.left + 2) left_words.push_back(&word);
    }
    std::sort(left_words.begin(), left_words.end(), [](const Word* a, const Word* b) { return a->right > b->right; });
    std::vector<const Word*> chosen;
    if (!left_words.empty() && place.left - left_words.front()->right < 4 * line) {
        chosen.push_back(left_words.front());
        for (std::size_t i = 1; i < left_words.size(); ++i) {
            const double gap = chosen.back()->left - left_words[i]->right;
            if (gap < -1 || gap > line) break;
            chosen.push_back(left_words[i]);
        }
        std::reverse(chosen.begin(), chosen.end());
    } else {
        // The line just above: words over the widget's width, within a line's height of its top.
        for (const Word& word : words) {
            if (word.bottom <= top + 2 && word.bottom >= top - 1.5 * line && word.right > place.left - 2 &&
                word.left < place.right)
                chosen.push_back(&word);
        }
        if (!chosen.empty()) {
            const double lowest = (*std::max_element(chosen.begin(), chosen.end(), [](const Word* a, const Word* b) {
                                      return a->bottom < b->bottom;
                                  }))->bottom;
            std::erase_if(chosen, [&](const Word* word) { return word->bottom < lowest - line / 2; });
            std::sort(chosen.begin(), chosen.end(), [](const Word* a, const Word* b) { return a->left < b->left; });
        }
    }
    std::string label;
    for (const Word* word : chosen) label += (label.empty() ? "" : " ") + word->text;
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
    return label;
}

}  // namespace ferolin
