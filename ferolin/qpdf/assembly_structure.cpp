// The tag structure of assembled documents: the elements with content on the copied pages are
// copied, the others left out, and the parent tree rebuilt for the copied pages.
#include <algorithm>
#include <set>
#include <utility>

#include <qpdf/QPDFNumberTreeObjectHelper.hh>

#include "ferolin/qpdf/assembly_copier.h"
#include "ferolin/base/failures.h"

namespace ferolin {
namespace {

// Far deeper than any writer nests its tags; deeper files are built to exhaust the stack.
constexpr int MAX_STRUCTURE_DEPTH = 400;

std::vector<QPDFObjectHandle> kids_of(QPDFObjectHandle element) {
    auto kids = element.getKey("/K");
    if (kids.isArray()) return kids.getArrayAsVector();
    if (kids.isNull()) return {};
    return {kids};
}

bool is_reference(QPDFObjectHandle kid, const char* type) {
    return kid.isDictionary() && kid.getKey("/Type").isNameAndEquals(type);
}

void check_depth(int depth, const std::string& path) {
    if (depth > MAX_STRUCTURE_DEPTH)
        throw InvalidInputError("Die Tag-Struktur der Datei " + quoted_name(path) + " ist zu tief verschachtelt.");
}

}  // namespace

QPDFObjectHandle SourceDocument::structure_root() {
    auto root = pdf_->getRoot().getKey("/StructTreeRoot");
    return root.isDictionary() ? root : QPDFObjectHandle::newNull();
}

const std::vector<int>& SourceDocument::pages_touched(QPDFObjectHandle element) const {
    static const std::vector<int> unknown{-1};
    if (!element.isIndirect()) return unknown;
    auto found = reach_.find(element.getObjGen());
    return found == reach_.end() ? unknown : found->second;
}

std::vector<int> SourceDocument::reach_of(QPDFObjectHandle element, int inherited_page, int depth) {
    check_depth(depth, path_);
    const bool indirect = element.isIndirect();
    if (indirect) {
        auto found = reach_.find(element.getObjGen());
        if (found != reach_.end()) return found->second;
        // A loop in the tree adds nothing to where its elements lie.
        if (std::find(reach_in_progress_.begin(), reach_in_progress_.end(), element.getObjGen()) !=
            reach_in_progress_.end())
            return {};
        reach_in_progress_.push_back(element.getObjGen());
    }
    auto page_of = [&](QPDFObjectHandle holder, int fallback) {
        auto page = holder.getKey("/Pg");
        return page.isIndirect() ? page_index(page.getObjGen()) : fallback;
    };
    const int page = page_of(element, inherited_page);
    std::set<int> pages;
    for (auto& kid : kids_of(element)) {
        if (kid.isInteger()) {
            pages.insert(page);
        } else if (is_reference(kid, "/MCR") || is_reference(kid, "/OBJR")) {
            pages.insert(page_of(kid, page));
        } else if (kid.isDictionary()) {
            for (int touched : reach_of(kid, page, depth + 1)) pages.insert(touched);
        }
    }
    std::vector<int> result(pages.begin(), pages.end());
    // Nothing to place it by: kept wherever its parent is.
    if (result.empty()) result.push_back(-1);
    if (indirect) {
        reach_in_progress_.pop_back();
        reach_[element.getObjGen()] = result;
    }
    return result;
}

void SourceDocument::read_structure() {
    if (std::exchange(structure_read_, true)) return;
    reading(path_, [&] {
        auto tree = structure_root().getKey("/ParentTree");
        if (tree.isDictionary()) {
            for (const auto& [number, value] : QPDFNumberTreeObjectHelper(tree, *pdf_)) parent_tree_[number] = value;
        }
        for (auto& kid : kids_of(structure_root())) {
            if (kid.isDictionary()) reach_of(kid, -1, 0);
        }
    });
}

std::vector<int> SourceDocument::Kids::on(const std::vector<int>& pages) const {
    std::vector<int> positions = anywhere;
    for (int page : pages) {
        auto found = by_page.find(page);
        if (found != by_page.end()) positions.insert(positions.end(), found->second.begin(), found->second.end());
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

std::shared_ptr<const SourceDocument::Kids> SourceDocument::kids(QPDFObjectHandle element, int page) {
    const bool indirect = element.isIndirect();
    if (indirect) {
        auto found = kids_.find(element.getObjGen());
        if (found != kids_.end()) return found->second;
    }
    auto index = std::make_shared<Kids>();
    index->all = kids_of(element);
    for (int position = 0; position < static_cast<int>(index->all.size()); ++position) {
        auto& kid = index->all[position];
        std::vector<int> pages;
        if (kid.isInteger()) {
            pages = {page};
        } else if (is_reference(kid, "/MCR") || is_reference(kid, "/OBJR")) {
            auto own = kid.getKey("/Pg");
            pages = {own.isIndirect() ? page_index(own.getObjGen()) : page};
        } else if (kid.isDictionary()) {
            pages = pages_touched(kid);
        } else {
            continue;  // nothing that could be copied
        }
        for (int touched : pages) {
            if (touched < 0) {
                index->anywhere.push_back(position);
                break;
            }
            index->by_page[touched].push_back(position);
        }
    }
    if (indirect) kids_[element.getObjGen()] = index;
    return index;
}

QPDFObjectHandle SourceDocument::parent_tree_entry(long long key) const {
    auto found = parent_tree_.find(key);
    return found == parent_tree_.end() ? QPDFObjectHandle::newNull() : found->second;
}

namespace {

class StructureCopy {
public:
    StructureCopy(DocumentAssembler::Copier& copier, const std::vector<int>& pages)
        : copier_(copier), source_(copier.source()), pages_(pages) {}

    // The copies of the top elements with content on the copied pages, beneath `output_root`.
    std::vector<QPDFObjectHandle> top(QPDFObjectHandle output_root) {
        const auto kids = source_.kids(source_.structure_root(), -1);
        std::vector<QPDFObjectHandle> copies;
        for (int position : kids->on(pages_)) {
            QPDFObjectHandle kid = kids->all[position];
            if (!kid.isDictionary()) continue;
            auto copy = element(kid, -1, output_root, 0);
            if (!copy.isNull()) copies.push_back(copy);
        }
        return copies;
    }

    // The copy of `element` beneath `parent`, or null when none of its content is copied.
    QPDFObjectHandle element(QPDFObjectHandle element, int inherited_page, QPDFObjectHandle parent, int depth) {
        check_depth(depth, source_.path());
        if (!copier_.touches_copied_page(source_.pages_touched(element))) return QPDFObjectHandle::newNull();
        auto own_page = element.getKey("/Pg");
        const int page = own_page.isIndirect() ? source_.page_index(own_page.getObjGen()) : inherited_page;
        auto copy = copier_.output().makeIndirectObject(QPDFObjectHandle::newDictionary());
        for (auto [key, value] : element.ditems()) {
            if (key != "/P" && key != "/K" && key != "/Pg") copy.replaceKey(key, copier_.copy(value));
        }
        copy.replaceKey("/P", parent);
        if (own_page.isIndirect() && !copier_.page(page).isNull()) copy.replaceKey("/Pg", copier_.page(page));
        if (element.isIndirect()) copier_.map_element(element.getObjGen(), copy);

        const auto kids = source_.kids(element, page);
        std::vector<QPDFObjectHandle> copied;
        for (int position : kids->on(pages_)) {
            auto kid_copy = this->kid(kids->all[position], page, copy, depth);
            if (!kid_copy.isNull()) copied.push_back(kid_copy);
        }
        if (!kids->all.empty() && copied.empty()) return QPDFObjectHandle::newNull();
        if (copied.size() == 1) copy.replaceKey("/K", copied.front());
        if (copied.size() > 1) copy.replaceKey("/K", QPDFObjectHandle::newArray(copied));
        return copy;
    }

    // A parent-tree entry with its elements replaced by their copies.
    QPDFObjectHandle entry(QPDFObjectHandle entry) {
        if (!entry.isArray()) return copier_.element(entry);
        auto copied = QPDFObjectHandle::newArray();
        for (auto item : entry.aitems()) copied.appendItem(copier_.element(item));
        return copied;
    }

private:
    // A marked-content sequence (a number, or a reference with its own page), an annotation or
    // another object on a page, or a child element; null when its page is not copied.
    QPDFObjectHandle kid(QPDFObjectHandle kid, int page, QPDFObjectHandle parent, int depth) {
        auto null = QPDFObjectHandle::newNull();
        if (kid.isInteger()) return page < 0 || copier_.has_page(page) ? kid.shallowCopy() : null;
        const bool marked = is_reference(kid, "/MCR"), object = is_reference(kid, "/OBJR");
        if (!marked && !object) return kid.isDictionary() ? element(kid, page, parent, depth + 1) : null;
        auto own_page = kid.getKey("/Pg");
        const int kid_page = own_page.isIndirect() ? source_.page_index(own_page.getObjGen()) : page;
        if (kid_page >= 0 && !copier_.has_page(kid_page)) return null;
        auto copy = QPDFObjectHandle::newDictionary();
        for (auto [key, value] : kid.ditems()) {
            if (key == "/Pg") continue;
            auto annotation = object && key == "/Obj" ? copier_.annotation(value) : null;
            copy.replaceKey(key, annotation.isNull() ? copier_.copy(value) : annotation);
        }
        if (own_page.isIndirect() && kid_page >= 0) copy.replaceKey("/Pg", copier_.page(kid_page));
        return copy;
    }

    DocumentAssembler::Copier& copier_;
    SourceDocument& source_;
    const std::vector<int>& pages_;  // the copied pages
};

// Gives `holder` (a page or an annotation) a new parent-tree key for `entry`, or takes its key
// away when nothing of the entry was copied.
void renumber(QPDFObjectHandle holder, const char* key, QPDFObjectHandle entry, long long& next_key,
              std::vector<QPDFObjectHandle>& parent_tree) {
    if (entry.isNull()) {
        holder.removeKey(key);
        return;
    }
    holder.replaceKey(key, QPDFObjectHandle::newInteger(next_key));
    parent_tree.push_back(QPDFObjectHandle::newInteger(next_key++));
    parent_tree.push_back(entry);
}

}  // namespace

std::vector<QPDFObjectHandle> copy_structure(DocumentAssembler::Copier& copier, QPDFObjectHandle output_root,
                                             const std::vector<int>& indexes, long long& next_key,
                                             std::vector<QPDFObjectHandle>& parent_tree) {
    SourceDocument& source = copier.source();
    source.read_structure();
    StructureCopy structure(copier, indexes);
    std::vector<QPDFObjectHandle> top = structure.top(output_root);
    for (int index : indexes) {
        auto page = copier.page(index);
        auto key = source.pages()[index].getObjectHandle().getKey("/StructParents");
        auto entry = key.isInteger() ? source.parent_tree_entry(key.getIntValue()) : QPDFObjectHandle::newNull();
        renumber(page, "/StructParents", entry.isNull() ? entry : structure.entry(entry), next_key, parent_tree);
        auto annotations = page.getKey("/Annots");
        if (!annotations.isArray()) continue;
        for (auto annotation : annotations.aitems()) {
            auto annotation_key = annotation.getKey("/StructParent");
            if (!annotation_key.isInteger()) continue;
            renumber(annotation, "/StructParent", copier.element(source.parent_tree_entry(annotation_key.getIntValue())),
                     next_key, parent_tree);
        }
    }
    return top;
}

void drop_structure_keys(const std::vector<QPDFObjectHandle>& copied_pages) {
    for (auto page : copied_pages) {
        page.removeKey("/StructParents");
        auto annotations = page.getKey("/Annots");
        if (!annotations.isArray()) continue;
        for (auto annotation : annotations.aitems()) {
            if (annotation.isDictionary()) annotation.removeKey("/StructParent");
        }
    }
}

}  // namespace ferolin
