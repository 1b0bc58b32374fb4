// Building a new PDF from pages of other PDFs without losing what the documents held about those
// pages: annotations and working form fields, bookmarks, the tag structure, page labels,
// attachments, and the document-level data (information, XMP, language, viewer settings) of the
// first source. Merging, extracting, removing pages and splitting all build their output here.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "ferolin/qpdf/qpdf_input.h"

namespace ferolin {

// A bookmark of a source document and the page it opens (0-based; -1 for none, such as a
// heading that only groups others or a link to a web page).
struct OutlineNode {
    QPDFObjectHandle item;
    QPDFObjectHandle destination;  // the explicit destination array, named ones looked up
    int page = -1;
    bool open = false;
    std::vector<OutlineNode> kids;
    // The pages that this bookmark and those beneath it open, as a range, and whether one of
    // them opens no page: a part that has no page in the range and needs no page-less bookmark
    // skips the whole branch.
    int first_page = -1, last_page = -1;
    bool pageless = false;
};

// An input PDF opened for copying pages out of it. What copying needs to know about the whole
// document (its bookmarks, which pages each tag element touches, its parent tree) is read once,
// so that splitting into one file per page stays linear in the pages.
class SourceDocument {
public:
    explicit SourceDocument(const std::string& path, const std::string& refusal_message = PROTECTED_MESSAGE);

    const std::string& path() const { return path_; }
    QPDF& pdf() { return *pdf_; }
    std::vector<QPDFPageObjectHelper>& pages() { return pages_; }
    int page_count() const { return static_cast<int>(pages_.size()); }
    // The 0-based index of a page object of this document, or -1.
    int page_index(QPDFObjGen page) const;

    QPDFAcroFormDocumentHelper& forms() { return forms_; }
    const std::vector<OutlineNode>& outline();
    // The structure tree root, or null when the document is not tagged.
    QPDFObjectHandle structure_root();
    // Reads the parent tree and where each structure element lies, once.
    void read_structure();
    // The pages (0-based, ascending) on which an element read by read_structure() has content;
    // -1 stands for content whose page cannot be told (it goes wherever its parent goes).
    const std::vector<int>& pages_touched(QPDFObjectHandle element) const;
    // The parent-tree entry for a /StructParents or /StructParent key, or null.
    QPDFObjectHandle parent_tree_entry(long long key) const;

    // A named destination of the document: in its /Names /Dests tree, or in the older /Dests
    // dictionary of its catalog.
    struct NamedDestination {
        std::string name;
        QPDFObjectHandle value;
        bool in_catalog_dictionary;
    };
    // The named destinations that open a page, by that page's index, read once: each part of a
    // document carries those of its own pages only.
    const std::map<int, std::vector<NamedDestination>>& named_destinations();

    // The kids of a structure element (or of the root) and on which pages each has content, so
    // that copying the tags of a few pages looks only at the kids on them, however many the
    // element has. `page` is where the element's marked content lies (its /Pg or its parent's).
    struct Kids {
        std::vector<QPDFObjectHandle> all;
        std::map<int, std::vector<int>> by_page;  // page index: positions in `all`
        std::vector<int> anywhere;                // positions of kids on no known page
        // The positions of the kids with content on one of `pages`, or on no known page, in order.
        std::vector<int> on(const std::vector<int>& pages) const;
    };
    std::shared_ptr<const Kids> kids(QPDFObjectHandle element, int page);

private:
    std::vector<int> reach_of(QPDFObjectHandle element, int inherited_page, int depth);

    std::string path_;
    std::unique_ptr<QPDF> pdf_;
    std::vector<QPDFPageObjectHelper> pages_;
    std::map<QPDFObjGen, int> page_indexes_;
    QPDFAcroFormDocumentHelper forms_;
    bool outline_read_ = false;
    std::vector<OutlineNode> outline_;
    std::map<QPDFObjGen, std::vector<int>> reach_;
    std::vector<QPDFObjGen> reach_in_progress_;
    bool structure_read_ = false;
    std::map<long long, QPDFObjectHandle> parent_tree_;
    std::map<QPDFObjGen, std::shared_ptr<const Kids>> kids_;
    bool destinations_read_ = false;
    std::map<int, std::vector<NamedDestination>> destinations_;
};

// A new document assembled from pages of one or more sources.
class DocumentAssembler {
public:
    DocumentAssembler();
    ~DocumentAssembler();
    DocumentAssembler(const DocumentAssembler&) = delete;
    DocumentAssembler& operator=(const DocumentAssembler&) = delete;

    // Appends the pages `indexes` (0-based, ascending) of `source`, with their annotations and
    // form fields (renamed where a field name is taken already), the bookmarks that open one of
    // them, their part of the tag structure and their page labels; the source's attachments too.
    // With `group_title`, the source's bookmarks go beneath one new top-level bookmark of that
    // title, which opens the source's first page. The source must live until write().
    void append(SourceDocument& source, const std::vector<int>& indexes, const std::string& group_title = {});

    // Puts the pages appended so far into `order`: positions among them (0-based), each at least
    // once (bookmarks and tags point to them), or BLANK_PAGE for an empty page as large as the page before it. A page's first
    // place keeps all that belongs to it; a repeat is a copy of how it looks, without its
    // annotations and form fields (a field lives on one page). Page labels follow their pages.
    static constexpr int BLANK_PAGE = -1;
    void arrange(const std::vector<int>& order);

    // Moves the first top-level bookmark that opens the first page to the front of the bookmarks:
    // a chapter split off leads with its own bookmark.
    void lead_with_first_page_bookmark();

    // Writes the document through write_output_file(). It is tagged when every source was; it
    // keeps the first source's protection when that opened without a password.
    void write(const std::string& output_path, Job* job = nullptr, NewFileSync sync = NewFileSync::at_once);

    // Where the objects of one source went in this document (defined in assembly_copier.h).
    class Copier;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writes the pages `indexes` of `source` alone, with what belongs to them, to `output_path`. With
// `chapter`, the bookmark that opens the first page leads the bookmarks.
void write_page_subset(SourceDocument& source, const std::vector<int>& indexes, const std::string& output_path,
                       Job* job = nullptr, NewFileSync sync = NewFileSync::at_once, bool chapter = false);

}  // namespace ferolin
