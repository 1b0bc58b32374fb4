/*
 * Builds a new PDF from pages of one or more opened PDFs and takes along what belongs to those
 * pages: form fields, links, labels, bookmarks, attachments and tagging. A SourceDocument opens a
 * file and finds its pages by object; append copies pages into the output and uses a Copier, which
 * maps old objects to new ones, for what refers to them. What spans several sources gathers in
 * State, and write turns it into catalog entries just before saving. So arrange and
 * lead_with_first_page_bookmark take effect after append and before write. The first source
 * appended must still exist when write runs.
 */
#include "ferolin/qpdf/assembly.h"

#include <algorithm>
#include <set>

#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/qpdf/assembly_copier.h"
#include "ferolin/base/failures.h"

namespace ferolin {

namespace {

// Far deeper than any document nests its objects; copying follows them by recursion, and a file
// built to nest them deeper would exhaust the stack.
constexpr std::size_t MAX_NESTING = 5000;

// Refuses a document in which what a page refers to nests deeper than MAX_NESTING (a chain of
// thousands of forms, say). The walk keeps its own list and visits each object once; like
// copying, it does not go from one page into another.
void refuse_deep_nesting(SourceDocument& source) {
    std::set<QPDFObjGen> seen;
    std::vector<std::pair<QPDFObjectHandle, std::size_t>> pending;
    for (auto& page : source.pages()) {
        pending.emplace_back(page.getObjectHandle(), 0);
        while (!pending.empty()) {
            auto [object, depth] = pending.back();
            pending.pop_back();
            // The page itself is level 0, and direct arrays and dictionaries count as levels too:
            // an item at level 5000 passes, one at 5001 is refused.
            if (depth > MAX_NESTING) {
                throw InvalidInputError("Die Datei " + quoted_name(source.path()) +
                                        " ist zu tief verschachtelt (mehr als " + std::to_string(MAX_NESTING) +
                                        " Ebenen) und kann nicht bearbeitet werden.");
            }
            if (object.isIndirect()) {
                if (!seen.insert(object.getObjGen()).second) continue;
                if (depth > 0 && source.page_index(object.getObjGen()) >= 0) continue;
            }
            auto container = object.isStream() ? object.getDict() : object;
            if (container.isArray()) {
                for (auto item : container.aitems()) pending.emplace_back(item, depth + 1);
            } else if (container.isDictionary()) {
                for (auto [key, item] : container.ditems()) {
                    // A page's own /Parent leads up into the page tree and from there to the other
                    // pages, so it is left out; further down the key is followed like any other.
                    if (key != "/Parent" || depth > 0) pending.emplace_back(item, depth + 1);
                }
            }
        }
    }
}

}  // namespace

SourceDocument::SourceDocument(const std::string& path, const std::string& refusal_message)
    : path_(path), pdf_(open_unprotected_pdf(path, refusal_message)), pages_(pages_of(*pdf_, path)), forms_(*pdf_) {
    // The index must be filled before the nesting check, which asks page_index whether an object
    // is a page.
    for (int i = 0; i < page_count(); ++i) page_indexes_.emplace(pages_[i].getObjectHandle().getObjGen(), i);
    reading(path, [&] { refuse_deep_nesting(*this); });
}

// Returns the zero-based position of the page, or -1 for an object that is no page of this
// document; callers use the sign to tell pages from other objects.
int SourceDocument::page_index(QPDFObjGen page) const {
    auto found = page_indexes_.find(page);
    return found == page_indexes_.end() ? -1 : found->second;
}

// Gives null for a page that has not been copied. copy passes that null on, so a reference to such
// a page leads nowhere instead of pulling the page into the output.
QPDFObjectHandle DocumentAssembler::Copier::page(int index) const {
    auto found = pages_.find(index);
    return found == pages_.end() ? QPDFObjectHandle::newNull() : found->second;
}

bool DocumentAssembler::Copier::touches_copied_page(const std::vector<int>& pages) const {
    for (int index : pages) {
        if (has_page(index)) return true;
    }
    return false;
}

QPDFObjectHandle DocumentAssembler::Copier::annotation(QPDFObjectHandle source) const {
    auto found = annotations_.find(source.getObjGen());
    return found == annotations_.end() ? QPDFObjectHandle::newNull() : found->second;
}

QPDFObjectHandle DocumentAssembler::Copier::element(QPDFObjectHandle source) const {
    // A direct object has no number of its own to be found by.
    if (!source.isIndirect()) return QPDFObjectHandle::newNull();
    auto found = elements_.find(source.getObjGen());
    return found == elements_.end() ? QPDFObjectHandle::newNull() : found->second;
}

// Treats a value by its kind. A reference to a page becomes the page's copy or null; another
// reference goes to qpdf, which copies an object once and returns the same copy when asked again.
// Direct arrays and dictionaries are rebuilt item by item, so that page references inside them
// take the same path: a destination [page /Fit] whose page was left out becomes [null /Fit].
QPDFObjectHandle DocumentAssembler::Copier::copy(QPDFObjectHandle value) {
    if (value.isIndirect()) {
        const int index = source_.page_index(value.getObjGen());
        if (index >= 0) return page(index);
        return output_.copyForeignObject(value);
    }
    if (value.isArray()) {
        auto array = QPDFObjectHandle::newArray();
        for (auto item : value.aitems()) array.appendItem(copy(item));
        return array;
    }
    if (value.isDictionary()) {
        auto dictionary = QPDFObjectHandle::newDictionary();
        for (auto [key, item] : value.ditems()) dictionary.replaceKey(key, copy(item));
        return dictionary;
    }
    return value.shallowCopy();
}

// What append collects over several sources. The pages are already in the output; most of the rest
// waits here because labels, outline and tagging can be written only when the last source is
// known.
struct DocumentAssembler::State {
    State() {
        output.emptyPDF();
        // What qpdf says of damaged objects as it copies them is no message for the user.
        output.setSuppressWarnings(true);
    }

    QPDF output;
    // Works on output, so it is declared after it and destroyed before it.
    std::unique_ptr<QPDFAcroFormDocumentHelper> forms;
    // Not owned. It also marks whether the document-wide entries have been taken from a source
    // yet.
    SourceDocument* first = nullptr;
    // The output's pages in order; a position elsewhere in this class is an index into this list.
    std::vector<QPDFObjectHandle> pages;
    std::vector<OutlineItem> outline;
    // A flat /Nums array: a position, then its label dictionary, and so on in ascending order.
    std::vector<QPDFObjectHandle> page_labels;
    // Label entries are collected from sources without labels too, but written only if at least
    // one source had its own.
    bool labelled = false;
    // Turns false at the first source without a structure tree and stays so.
    bool all_tagged = true;
    QPDFObjectHandle structure_root = QPDFObjectHandle::newNull();
    std::vector<QPDFObjectHandle> structure_kids;
    std::vector<QPDFObjectHandle> parent_tree;
    // Kept over all sources and written as /ParentTreeNextKey in the end.
    long long next_structure_key = 0;
    std::set<std::string> attachment_names;
};

namespace {

// Catalog entries of the first source that say how the document is read and shown.
constexpr const char* DOCUMENT_ENTRIES[] = {"/Lang", "/ViewerPreferences", "/PageLayout", "/PageMode",
                                            "/OutputIntents", "/Metadata", "/AF"};

// Where an action or destination opens: the page object of an explicit destination, or null.
QPDFObjectHandle destination_page(QPDFObjectHandle target) {
    // A GoTo action holds its destination in /D, so both forms come down to the same array. A
    // named destination is a name or string, not an array, and gives null.
    if (target.isDictionary() && target.getKey("/S").isNameAndEquals("/GoTo")) target = target.getKey("/D");
    return target.isArray() && target.getArrayNItems() > 0 ? target.getArrayItem(0) : QPDFObjectHandle::newNull();
}

// The named destinations that links may use, those that open a copied page: a part carries its
// own, not the whole document's tree.
void copy_named_destinations(DocumentAssembler::Copier& copier, QPDFObjectHandle root) {
    // Pointers into by_page, which must not change while they are in use.
    std::vector<const SourceDocument::NamedDestination*> kept;
    const auto& by_page = copier.source().named_destinations();
    for (int index : copier.copied_pages()) {
        const auto found = by_page.find(index);
        if (found == by_page.end()) continue;
        for (const auto& destination : found->second) kept.push_back(&destination);
    }
    // A name tree lists its names in byte order.
    std::sort(kept.begin(), kept.end(), [](auto* a, auto* b) { return a->name < b->name; });
    auto tree = QPDFObjectHandle::newArray();
    auto dictionary = QPDFObjectHandle::newDictionary();
    for (const auto* destination : kept) {
        // Links name a destination either by a name object, looked up in the catalog's /Dests
        // dictionary, or by a string, looked up in the name tree. Each destination stays in the
        // form it came from, or its links would no longer find it.
        if (destination->in_catalog_dictionary) {
            dictionary.replaceKey(destination->name, copier.copy(destination->value));
        } else {
            tree.appendItem(QPDFObjectHandle::newString(destination->name));
            tree.appendItem(copier.copy(destination->value));
        }
    }
    if (tree.getArrayNItems() > 0) {
        auto names = QPDFObjectHandle::newDictionary();
        names.replaceKey("/Dests", copier.output().makeIndirectObject(
                                       QPDFObjectHandle::newDictionary({{"/Names", tree}})));
        // This replaces the whole /Names dictionary. Attachments are entered below the same key,
        // so append calls copy_attachments later; in the other order their tree would be lost.
        root.replaceKey("/Names", names);
    }
    if (!dictionary.getKeys().empty()) root.replaceKey("/Dests", copier.output().makeIndirectObject(dictionary));
}

// Runs for the first source only, and after its pages have been mapped: before that, copy would
// turn the page references in these entries into null.
void copy_document_entries(DocumentAssembler::Copier& copier) {
    QPDF& output = copier.output();
    QPDF& source = copier.source().pdf();
    auto root = output.getRoot();
    auto source_root = source.getRoot();
    for (const char* key : DOCUMENT_ENTRIES) {
        if (source_root.hasKey(key)) root.replaceKey(key, copier.copy(source_root.getKey(key)));
    }
    auto info = source.getTrailer().getKey("/Info");
    if (info.isDictionary()) {
        auto copied = copier.copy(info);
        // The trailer has to refer to /Info indirectly, but a source may hold it directly, and
        // then the copy is direct too.
        output.getTrailer().replaceKey("/Info", copied.isIndirect() ? copied : output.makeIndirectObject(copied));
    }
    copy_named_destinations(copier, root);
    // An opening view on a page that is not copied would open nothing.
    auto open_action = source_root.getKey("/OpenAction");
    auto opened_page = destination_page(open_action);
    if (open_action.isArray() || open_action.isDictionary()) {
        // A null opened_page means that the entry names no explicit page, as with a named
        // destination or another kind of action, and it is copied as it stands. Otherwise the page
        // must have a copy in the output.
        if (opened_page.isNull() || !copier.copy(opened_page).isNull())
            root.replaceKey("/OpenAction", copier.copy(open_action));
    }
}

// The form's document-wide defaults, which the copied fields rely on.
void copy_form_defaults(DocumentAssembler::Copier& copier) {
    auto form = copier.source().pdf().getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return;
    auto root = copier.output().getRoot();
    auto target = root.getKey("/AcroForm");
    if (!target.isDictionary()) {
        target = copier.output().makeIndirectObject(QPDFObjectHandle::newDictionary());
        target.replaceKey("/Fields", QPDFObjectHandle::newArray());
        root.replaceKey("/AcroForm", target);
    }
    for (const char* key : {"/DA", "/Q", "/NeedAppearances", "/SigFlags"}) {
        // Runs for each source, so the first one that has a key decides its value for the whole
        // output; later sources only fill gaps.
        if (form.hasKey(key) && !target.hasKey(key)) target.replaceKey(key, copier.copy(form.getKey(key)));
    }
}

// Annotations on the page's copy, with form fields that work: each field copied with its
// widgets and added to the output's form under a name no other field there has.
void copy_annotations(DocumentAssembler::Copier& copier, QPDFAcroFormDocumentHelper& output_forms, int index,
                      QPDFObjectHandle copied_page) {
    SourceDocument& source = copier.source();
    auto source_annotations = source.pages()[index].getObjectHandle().getKey("/Annots");
    if (!source_annotations.isArray()) return;
    std::vector<QPDFObjectHandle> originals;
    for (auto annotation : source_annotations.aitems()) {
        // Only dictionaries count, so that this list can be matched by position with the one qpdf
        // returns below.
        if (annotation.isDictionary() && !annotation.isStream()) originals.push_back(annotation);
    }
    // Without a form the annotations already came along with the page. copyForeignObject returns
    // those existing copies here, and just the pairing of old and new is recorded.
    if (!source.forms().hasAcroForm()) {
        for (auto& original : originals) {
            if (original.isIndirect())
                copier.map_annotation(original.getObjGen(), copier.output().copyForeignObject(original));
        }
        return;
    }
    std::vector<QPDFObjectHandle> annotations, fields;
    std::set<QPDFObjGen> old_fields;
    // Makes new annotations together with the fields they belong to; the identity matrix leaves
    // them where they are on the page. They replace the ones that came with the page, whose fields
    // are not in the output's form.
    output_forms.transformAnnotations(source_annotations, annotations, fields, old_fields, QPDFMatrix(),
                                      &source.pdf(), &source.forms());
    copied_page.replaceKey("/Annots", QPDFObjectHandle::newArray(annotations));
    output_forms.addAndRenameFormFields(fields);
    // The pairing below goes by position. If the lists differ in length it could join the wrong
    // ones, so nothing is mapped then.
    if (annotations.size() != originals.size()) return;
    for (std::size_t i = 0; i < originals.size(); ++i) {
        if (originals[i].isIndirect()) copier.map_annotation(originals[i].getObjGen(), annotations[i]);
    }
}

// The page labels of the copied pages, run by run, as entries of a /Nums array. Pages of a
// source without labels are numbered as they stand in the output. Returns whether the source
// has labels of its own.
bool copy_page_labels(DocumentAssembler::Copier& copier, const std::vector<int>& indexes, long long first_position,
                      std::vector<QPDFObjectHandle>& labels) {
    QPDFPageLabelDocumentHelper source_labels(copier.source().pdf());
    if (!source_labels.hasPageLabels()) {
        auto decimal = QPDFObjectHandle::newDictionary();
        decimal.replaceKey("/S", QPDFObjectHandle::newName("/D"));
        // Positions count from 0 and labels from 1: a source appended after three pages gets the
        // entry 3 with /St 4, so its first page shows 4.
        decimal.replaceKey("/St", QPDFObjectHandle::newInteger(first_position + 1));
        labels.push_back(QPDFObjectHandle::newInteger(first_position));
        labels.push_back(decimal);
        return false;
    }
    std::vector<QPDFObjectHandle> entries;
    // Takes the longest stretch of consecutive pages at a time. Indexes 4, 5, 6, 2 placed from
    // position 10 on give two stretches: pages 4 to 6 at position 10 and page 2 at position 13.
    for (std::size_t start = 0; start < indexes.size();) {
        std::size_t end = start;
        while (end + 1 < indexes.size() && indexes[end + 1] == indexes[end] + 1) ++end;
        source_labels.getLabelsForPageRange(indexes[start], indexes[end],
                                            first_position + static_cast<long long>(start), entries);
        start = end + 1;
    }
    // The entries may hold objects of the source, which must not be put into another document
    // uncopied.
    for (auto& entry : entries) labels.push_back(copier.copy(entry));
    return true;
}

// The attachments of the source, each under a name that no earlier one has.
void copy_attachments(DocumentAssembler::Copier& copier, std::set<std::string>& taken) {
    QPDFEmbeddedFileDocumentHelper source_files(copier.source().pdf());
    if (!source_files.hasEmbeddedFiles()) return;
    QPDFEmbeddedFileDocumentHelper output_files(copier.output());
    // All attachments come along, whichever pages were chosen, since they belong to the document
    // and not to a page.
    for (const auto& [name, file] : source_files.getEmbeddedFiles()) {
        std::string unique = name;
        // The number goes up until the name is free: with "a.txt" and "a.txt (2)" taken, the next
        // "a.txt" becomes "a.txt (3)".
        for (int n = 2; taken.count(unique); ++n) unique = name + " (" + std::to_string(n) + ")";
        taken.insert(unique);
        auto copied = copier.copy(file->getObjectHandle());
        output_files.replaceEmbeddedFile(unique, QPDFFileSpecObjectHelper(copied));
    }
}

// The label of each of `count` positions, read from the /Nums array of a page label tree: the
// dictionary that covers it and the number it shows (its /St counted on).
struct PositionLabel {
    QPDFObjectHandle style;  // null: unlabelled
    long long number = 1;
};

std::vector<PositionLabel> labels_by_position(std::vector<QPDFObjectHandle> nums, std::size_t count) {
    std::vector<PositionLabel> labels(count);
    // A pair of start and dictionary holds until the next pair's start, the last one to the end.
    // With five pages, 0 {/S /r} 3 {/S /D /St 5} gives positions 0 to 2 the numbers 1 to 3 and
    // positions 3 and 4 the numbers 5 and 6.
    for (std::size_t i = 0; i + 1 < nums.size(); i += 2) {
        const long long start = nums[i].isInteger() ? nums[i].getIntValue() : -1;
        const long long end = i + 2 < nums.size() && nums[i + 2].isInteger() ? nums[i + 2].getIntValue()
                                                                             : static_cast<long long>(count);
        auto style = nums[i + 1];
        const long long first = style.isDictionary() && style.getKey("/St").isInteger() ? style.getKey("/St").getIntValue()
                                                                                       : 1;
        // Both ends are held within the pages there are, since a file may name positions outside
        // the list.
        for (long long p = std::max(start, 0LL); p < std::min(end, static_cast<long long>(count)); ++p)
            labels[p] = {style, first + (p - start)};
    }
    return labels;
}

// A page label entry showing `label` with the style of its run.
QPDFObjectHandle label_entry(PositionLabel label) {
    auto entry = QPDFObjectHandle::newDictionary();
    if (label.style.isDictionary()) {
        for (const char* key : {"/S", "/P"})
            if (label.style.hasKey(key)) entry.replaceKey(key, label.style.getKey(key));
    }
    // The run's own /St does not fit when the new run begins in its middle, so the number of this
    // very page is written instead.
    entry.replaceKey("/St", QPDFObjectHandle::newInteger(label.number));
    return entry;
}

// The page labels of the pages in their new order: a new run wherever the label does not go on
// from the page before.
std::vector<QPDFObjectHandle> arranged_labels(const std::vector<QPDFObjectHandle>& nums, std::size_t count,
                                              const std::vector<int>& order) {
    auto labels = labels_by_position(nums, count);
    std::vector<QPDFObjectHandle> result;
    // Starting as if after an empty page makes the first page open a run, which a label tree needs
    // at position 0.
    int previous = DocumentAssembler::BLANK_PAGE;
    for (std::size_t j = 0; j < order.size(); ++j) {
        const int position = order[j];
        if (position == DocumentAssembler::BLANK_PAGE) {
            result.push_back(QPDFObjectHandle::newInteger(static_cast<long long>(j)));
            result.push_back(QPDFObjectHandle::newDictionary());  // an empty page shows no label
        } else {
            // A run goes on only if the pages were neighbours before, share the same style
            // dictionary and count up by one. With the five pages of the example in
            // labels_by_position, the order 0, 1, 4 gives an entry at 0 with /St 1 and one at 2
            // with /St 6; position 1 needs none.
            const bool goes_on = previous != DocumentAssembler::BLANK_PAGE && position == previous + 1 &&
                                 labels[position].style.isSameObjectAs(labels[previous].style) &&
                                 labels[position].number == labels[previous].number + 1;
            if (!goes_on) {
                result.push_back(QPDFObjectHandle::newInteger(static_cast<long long>(j)));
                result.push_back(label_entry(labels[position]));
            }
        }
        previous = position;
    }
    return result;
}

// An empty page as large as `like`.
QPDFObjectHandle blank_page(QPDF& output, QPDFObjectHandle like) {
    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    auto box = like.isDictionary() ? like.getKey("/MediaBox") : QPDFObjectHandle::newNull();
    // Without a usable box the page measures 595 by 842 units, upright.
    page.replaceKey("/MediaBox", box.isArray() ? box.shallowCopy() : QPDFObjectHandle::parse("[0 0 595 842]"));
    // The box is given before rotation, so without the same /Rotate an empty page beside a turned
    // one would lie the other way.
    if (like.isDictionary() && like.getKey("/Rotate").isInteger()) page.replaceKey("/Rotate", like.getKey("/Rotate"));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    page.replaceKey("/Contents", output.newStream(std::string()));
    return output.makeIndirectObject(page);
}

// A page shown a second time: how it looks, without what may belong to one page only.
QPDFObjectHandle repeated_page(QPDF& output, QPDFObjectHandle page) {
    if (!page.isDictionary()) return blank_page(output, QPDFObjectHandle::newNull());
    // Only the top dictionary is new; contents and resources are shared with the first showing, so
    // repeating a page adds little to the file.
    auto copy = page.shallowCopy();
    // An annotation belongs to one page, and a second page with the same /StructParents would
    // claim the first one's entry in the parent tree.
    for (const char* key : {"/Annots", "/StructParents", "/B", "/Tabs"}) copy.removeKey(key);
    return output.makeIndirectObject(copy);
}

}  // namespace

// Puts the output's pages into the given order of old positions. A position may come up again, and
// one that is missing drops its page from the page tree: with three pages, the order 2,
// BLANK_PAGE, 2, 0 gives page 2, an empty page of its size, a repeat of page 2 and page 0, without
// page 1.
void DocumentAssembler::arrange(const std::vector<int>& order) {
    State& state = *state_;
    std::vector<QPDFObjectHandle> pages;
    std::vector<bool> placed(state.pages.size(), false);
    for (int position : order) {
        if (position == BLANK_PAGE) {
            // Takes its size from the page before it, or from the old first page if it leads; at
            // least one page must have been appended for that.
            pages.push_back(blank_page(state.output, pages.empty() ? state.pages.front() : pages.back()));
        } else if (!placed.at(position)) {
            placed[position] = true;
            pages.push_back(state.pages[position]);
        } else {
            pages.push_back(repeated_page(state.output, state.pages[position]));
        }
    }
    // Needs the old pages' count, so state.pages is replaced only at the end. The loop above has
    // checked the positions with at(), which throws for one out of range; arranged_labels indexes
    // without a check.
    if (state.labelled) state.page_labels = arranged_labels(state.page_labels, state.pages.size(), order);
    auto tree = state.output.getRoot().getKey("/Pages");
    // The new tree is flat: all pages hang directly below its root, and their /Parent has to say
    // the same as /Kids.
    for (auto& page : pages)
        if (page.isDictionary()) page.replaceKey("/Parent", tree);
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray(pages));
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
    // qpdf keeps its own list of pages and does not notice a change made directly to /Kids.
    state.output.updateAllPagesCache();
    state.pages = std::move(pages);
}

void DocumentAssembler::lead_with_first_page_bookmark() {
    State& state = *state_;
    if (state.pages.empty()) return;
    const auto first_page = state.pages.front().getObjGen();
    // A bookmark opens its page through /Dest or through an action in /A. One that uses a named
    // destination yields no page here and does not match.
    const auto opens_first_page = [&](const OutlineItem& item) {
        auto dictionary = item.dictionary;
        auto target = dictionary.hasKey("/Dest") ? dictionary.getKey("/Dest") : dictionary.getKey("/A");
        auto page = destination_page(target);
        return page.isIndirect() && page.getObjGen() == first_page;
    };
    const auto found = std::find_if(state.outline.begin(), state.outline.end(), opens_first_page);
    // Moves the found entry to the front and keeps the others in order: A B C D with C found
    // becomes C A B D. Only the top level is searched, and its children move with the entry.
    if (found != state.outline.end()) std::rotate(state.outline.begin(), found, found + 1);
}

DocumentAssembler::DocumentAssembler() : state_(std::make_unique<State>()) {
    state_->forms = std::make_unique<QPDFAcroFormDocumentHelper>(state_->output);
}

DocumentAssembler::~DocumentAssembler() = default;

void DocumentAssembler::append(SourceDocument& source, const std::vector<int>& indexes, const std::string& group_title) {
    State& state = *state_;
    reading(source.path(), [&] {
        Copier copier(state.output, source);
        QPDFPageDocumentHelper output_pages(state.output);
        const long long first_position = static_cast<long long>(state.pages.size());
        std::vector<QPDFObjectHandle> copied;
        // All pages are added and mapped before anything else is copied. A link on the first page
        // may lead to the third, and copy would turn it into null if the third were not mapped
        // yet.
        for (int index : indexes) {
            output_pages.addPage(source.pages()[index], false);
            copied.push_back(state.output.getAllPages().back());
            copier.map_page(index, copied.back());
        }
        if (!state.first) {
            state.first = &source;
            copy_document_entries(copier);
        }
        copy_form_defaults(copier);
        for (std::size_t i = 0; i < indexes.size(); ++i) copy_annotations(copier, *state.forms, indexes[i], copied[i]);
        copy_attachments(copier, state.attachment_names);

        // With no pages copied, an entry would label a position that this source does not fill.
        if (!indexes.empty() && copy_page_labels(copier, indexes, first_position, state.page_labels))
            state.labelled = true;

        auto bookmarks = copy_outline(copier, source.outline());
        // A group entry opens the first copied page, so without any page the bookmarks go to the
        // top level instead.
        if (!group_title.empty() && !copied.empty()) {
            state.outline.push_back(outline_group(group_title, copied.front(), std::move(bookmarks)));
        } else {
            for (auto& item : bookmarks) state.outline.push_back(std::move(item));
        }

        // The output is tagged only if all its sources are: a tree that covers some of the pages
        // would pass the whole document off as tagged.
        if (source.structure_root().isNull()) {
            state.all_tagged = false;
        } else if (state.all_tagged) {
            if (state.structure_root.isNull())
                state.structure_root = state.output.makeIndirectObject(QPDFObjectHandle::newDictionary());
            auto source_root = source.structure_root();
            // As with the form defaults, the first source that has a map decides it.
            for (const char* key : {"/RoleMap", "/ClassMap"}) {
                if (source_root.hasKey(key) && !state.structure_root.hasKey(key))
                    state.structure_root.replaceKey(key, copier.copy(source_root.getKey(key)));
            }
            for (auto& element : copy_structure(copier, state.structure_root, indexes, state.next_structure_key,
                                                state.parent_tree))
                state.structure_kids.push_back(element);
        }
        // Comes last because the position of this source's first page was taken from the old
        // length.
        state.pages.insert(state.pages.end(), copied.begin(), copied.end());
    });
}

// Adds the collected entries to the catalog and saves. They are set here, not in append, because a
// later source can still change them: it may bring the first labels or, by being untagged, rule
// out the structure tree.
void DocumentAssembler::write(const std::string& output_path, Job* job, NewFileSync sync) {
    State& state = *state_;
    auto root = state.output.getRoot();
    if (!state.outline.empty()) root.replaceKey("/Outlines", write_outline(state.output, state.outline));
    if (state.labelled) {
        auto labels = QPDFObjectHandle::newDictionary();
        labels.replaceKey("/Nums", QPDFObjectHandle::newArray(state.page_labels));
        root.replaceKey("/PageLabels", state.output.makeIndirectObject(labels));
    }
    if (state.all_tagged && !state.structure_root.isNull()) {
        auto parent_tree = QPDFObjectHandle::newDictionary();
        parent_tree.replaceKey("/Nums", QPDFObjectHandle::newArray(state.parent_tree));
        auto& structure = state.structure_root;
        structure.replaceKey("/Type", QPDFObjectHandle::newName("/StructTreeRoot"));
        structure.replaceKey("/K", QPDFObjectHandle::newArray(state.structure_kids));
        structure.replaceKey("/ParentTree", state.output.makeIndirectObject(parent_tree));
        structure.replaceKey("/ParentTreeNextKey", QPDFObjectHandle::newInteger(state.next_structure_key));
        root.replaceKey("/StructTreeRoot", structure);
        auto marked = QPDFObjectHandle::newDictionary();
        marked.replaceKey("/Marked", QPDFObjectHandle::newBool(true));
        root.replaceKey("/MarkInfo", marked);
    } else {
        // Keys on the pages that point into a structure tree would refer to nothing, as none is
        // written.
        drop_structure_keys(state.pages);
    }
    // Only the first source's protection is carried over; that of later sources plays no part.
    SourceDocument* first = state.first;
    write_pdf(
        state.output, output_path,
        [first](QPDFWriter& writer) {
            // A file that opens without a password keeps its protection and permissions.
            if (first && first->pdf().isEncrypted()) writer.copyEncryptionParameters(first->pdf());
        },
        "", nullptr, job, sync);
}

// Writes some pages of one source as a document of their own. For a chapter, the bookmark that
// opens its first page is moved to the front, which has to happen before write turns the outline
// into objects.
void write_page_subset(SourceDocument& source, const std::vector<int>& indexes, const std::string& output_path,
                       Job* job, NewFileSync sync, bool chapter) {
    DocumentAssembler assembler;
    assembler.append(source, indexes);
    if (chapter) assembler.lead_with_first_page_bookmark();
    assembler.write(output_path, job, sync);
}

}  // namespace ferolin
