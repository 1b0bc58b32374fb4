// Copying objects of one source into an assembled document: what page tools copy beyond the
// pages themselves (bookmarks and the tag structure) goes through one Copier per source and
// output, which knows where each source page, annotation and structure element went.
#pragma once

#include <map>
#include <vector>

#include <qpdf/QPDF.hh>

#include "ferolin/qpdf/assembly.h"

namespace ferolin {

class DocumentAssembler::Copier {
public:
    Copier(QPDF& output, SourceDocument& source) : output_(output), source_(source) {}

    QPDF& output() { return output_; }
    SourceDocument& source() { return source_; }

    void map_page(int source_index, QPDFObjectHandle copied) { pages_[source_index] = copied; }
    // The copy of source page `index`, or null when that page is not copied.
    QPDFObjectHandle page(int index) const;
    bool has_page(int index) const { return index < 0 || pages_.count(index) > 0; }
    // The indexes of the copied pages, ascending.
    std::vector<int> copied_pages() const {
        std::vector<int> indexes;
        for (const auto& [index, copy] : pages_) indexes.push_back(index);
        return indexes;
    }
    // Whether a page from `first` to `last` is copied.
    bool has_page_between(int first, int last) const {
        auto found = pages_.lower_bound(first);
        return found != pages_.end() && found->first <= last;
    }
    // Whether `pages` (as SourceDocument::pages_touched gives them) includes a copied page.
    bool touches_copied_page(const std::vector<int>& pages) const;

    void map_annotation(QPDFObjGen source, QPDFObjectHandle copied) { annotations_[source] = copied; }
    void map_element(QPDFObjGen source, QPDFObjectHandle copied) { elements_[source] = copied; }
    // The copy of a source annotation or structure element, or null.
    QPDFObjectHandle annotation(QPDFObjectHandle source) const;
    QPDFObjectHandle element(QPDFObjectHandle source) const;

    // A copy of a value of the source in the output: pages become their copies (or null),
    // other indirect objects are copied with everything they refer to.
    QPDFObjectHandle copy(QPDFObjectHandle value);

private:
    QPDF& output_;
    SourceDocument& source_;
    std::map<int, QPDFObjectHandle> pages_;
    std::map<QPDFObjGen, QPDFObjectHandle> annotations_;
    std::map<QPDFObjGen, QPDFObjectHandle> elements_;
};

// Bookmarks: the source's bookmarks that open a copied page, in their tree order; one whose
// page is not copied goes, and its own bookmarks take its place.
struct OutlineItem {
    QPDFObjectHandle dictionary;
    bool open = false;
    std::vector<OutlineItem> kids;
};
std::vector<OutlineItem> copy_outline(DocumentAssembler::Copier& copier, const std::vector<OutlineNode>& nodes);
// A new bookmark with `title` that opens `page`.
OutlineItem outline_group(const std::string& title, QPDFObjectHandle page, std::vector<OutlineItem> kids);
// Links the items beneath a new outline dictionary, which it returns.
QPDFObjectHandle write_outline(QPDF& output, const std::vector<OutlineItem>& items);

// The tag structure of the copied pages `indexes`: the elements with content on them, new ones
// in the output whose parent is `output_root`. The copied pages and annotations get new
// parent-tree keys from `next_key` on; their entries are added to `parent_tree` (as /Nums pairs).
// Returns the top elements.
std::vector<QPDFObjectHandle> copy_structure(DocumentAssembler::Copier& copier, QPDFObjectHandle output_root,
                                             const std::vector<int>& indexes, long long& next_key,
                                             std::vector<QPDFObjectHandle>& parent_tree);
// Removes the parent-tree keys of copied pages and annotations, for an untagged result.
void drop_structure_keys(const std::vector<QPDFObjectHandle>& copied_pages);

}  // namespace ferolin
