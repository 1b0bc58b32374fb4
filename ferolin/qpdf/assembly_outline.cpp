// Bookmarks and named destinations of assembled documents: read once from a source, copied for
// the pages kept.
#include <algorithm>
#include <utility>

#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>

#include "ferolin/qpdf/assembly_copier.h"
#include "ferolin/base/failures.h"

namespace ferolin {
namespace {

// An explicit destination as a names-tree entry gives it: the array itself, or a dictionary that
// holds it as /D. An empty array for anything else.
QPDFObjectHandle explicit_destination(QPDFObjectHandle entry) {
    if (entry.isDictionary()) entry = entry.getKey("/D");
    return entry.isArray() ? entry : QPDFObjectHandle::newArray();
}

// The page object an explicit destination opens, or null.
QPDFObjectHandle opened_page(QPDFObjectHandle destination) {
    return destination.getArrayNItems() > 0 ? destination.getArrayItem(0) : QPDFObjectHandle::newNull();
}

// The explicit destination of a bookmark: its /Dest, or the /D of its GoTo action (as LaTeX's
// hyperref writes them), a named one looked up in the names tree. An empty array when it has none.
QPDFObjectHandle destination_of(QPDFOutlineDocumentHelper& outlines, QPDFObjectHandle item) {
    auto destination = item.getKey("/Dest");
    auto action = item.getKey("/A");
    if (destination.isNull() && action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
        destination = action.getKey("/D");
    if (destination.isName() || destination.isString()) destination = outlines.resolveNamedDest(destination);
    return explicit_destination(destination);
}

struct OutlineReader {
    SourceDocument& source;
    QPDFOutlineDocumentHelper& outlines;

    std::vector<OutlineNode> read(std::vector<QPDFOutlineObjectHelper> items) {
        std::vector<OutlineNode> nodes;
        for (auto& item : items) {
            OutlineNode node;
            node.item = item.getObjectHandle();
            node.destination = destination_of(outlines, node.item);
            auto page = opened_page(node.destination);
            node.page = page.isIndirect() ? source.page_index(page.getObjGen()) : -1;
            node.open = item.getCount() > 0;
            node.kids = read(item.getKids());
            node.pageless = node.page < 0;
            node.first_page = node.last_page = node.page;
            for (const auto& kid : node.kids) {
                node.pageless = node.pageless || kid.pageless;
                if (kid.first_page < 0) continue;
                node.first_page = node.first_page < 0 ? kid.first_page : std::min(node.first_page, kid.first_page);
                node.last_page = std::max(node.last_page, kid.last_page);
            }
            nodes.push_back(std::move(node));
        }
        return nodes;
    }
};

// A destination that opens `page` at the viewer's current place and zoom.
QPDFObjectHandle opening(QPDFObjectHandle page) {
    auto target = QPDFObjectHandle::newArray();
    target.appendItem(page);
    for (const char* unchanged : {"/XYZ", "null", "null", "null"}) target.appendItem(QPDFObjectHandle::parse(unchanged));
    return target;
}

// A new bookmark with the source item's title, colour and style that opens the copied page, or
// (for items without a page) does what the item did, such as opening a web page.
QPDFObjectHandle copied_item(DocumentAssembler::Copier& copier, const OutlineNode& node) {
    auto source = node.item, destination = node.destination;
    auto item = copier.output().makeIndirectObject(QPDFObjectHandle::newDictionary());
    for (const char* key : {"/Title", "/C", "/F"}) {
        if (source.hasKey(key)) item.replaceKey(key, copier.copy(source.getKey(key)));
    }
    if (node.page >= 0) {
        // The item's destination, a named one looked up, with the page replaced by its copy.
        auto target = opening(copier.page(node.page));
        if (destination.getArrayNItems() > 1) {
            target = QPDFObjectHandle::newArray();
            target.appendItem(copier.page(node.page));
            for (int i = 1; i < destination.getArrayNItems(); ++i)
                target.appendItem(copier.copy(destination.getArrayItem(i)));
        }
        item.replaceKey("/Dest", target);
    } else if (source.getKey("/A").isDictionary() && !source.getKey("/A").getKey("/S").isNameAndEquals("/GoTo")) {
        item.replaceKey("/A", copier.copy(source.getKey("/A")));
    }
    return item;
}

// Links `items` beneath `parent`; returns how many of them show when `parent` is open.
int link(QPDFObjectHandle parent, const std::vector<OutlineItem>& items) {
    int visible = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto item = items[i].dictionary;
        item.replaceKey("/Parent", parent);
        if (i > 0) item.replaceKey("/Prev", items[i - 1].dictionary);
        if (i + 1 < items.size()) item.replaceKey("/Next", items[i + 1].dictionary);
        const int below = link(item, items[i].kids);
        if (!items[i].kids.empty()) item.replaceKey("/Count", QPDFObjectHandle::newInteger(items[i].open ? below : -below));
        visible += 1 + (items[i].open ? below : 0);
    }
    if (!items.empty()) {
        parent.replaceKey("/First", items.front().dictionary);
        parent.replaceKey("/Last", items.back().dictionary);
    }
    return visible;
}

}  // namespace

const std::vector<OutlineNode>& SourceDocument::outline() {
    if (!outline_read_) {
        outline_read_ = true;
        reading(path_, [&] {
            QPDFOutlineDocumentHelper helper(*pdf_);
            outline_ = OutlineReader{*this, helper}.read(helper.getTopLevelOutlines());
        });
    }
    return outline_;
}

const std::map<int, std::vector<SourceDocument::NamedDestination>>& SourceDocument::named_destinations() {
    if (std::exchange(destinations_read_, true)) return destinations_;
    reading(path_, [&] {
        const auto file = [&](const std::string& name, QPDFObjectHandle value, bool in_catalog_dictionary) {
            auto page = opened_page(explicit_destination(value));
            const int index = page.isIndirect() ? page_index(page.getObjGen()) : -1;
            if (index >= 0) destinations_[index].push_back({name, value, in_catalog_dictionary});
        };
        auto root = pdf_->getRoot();
        auto names = root.getKey("/Names");
        if (names.isDictionary() && names.getKey("/Dests").isDictionary()) {
            for (const auto& [name, value] : QPDFNameTreeObjectHelper(names.getKey("/Dests"), *pdf_)) file(name, value, false);
        }
        auto dictionary = root.getKey("/Dests");
        if (dictionary.isDictionary()) {
            for (const auto& [key, value] : dictionary.ditems()) file(key, value, true);
        }
    });
    return destinations_;
}

std::vector<OutlineItem> copy_outline(DocumentAssembler::Copier& copier, const std::vector<OutlineNode>& nodes) {
    std::vector<OutlineItem> items;
    for (const auto& node : nodes) {
        if (!node.pageless && !copier.has_page_between(node.first_page, node.last_page)) continue;
        auto kids = copy_outline(copier, node.kids);
        const bool kept = node.page >= 0 ? copier.has_page(node.page) : node.kids.empty() || !kids.empty();
        if (!kept) {
            for (auto& kid : kids) items.push_back(std::move(kid));
            continue;
        }
        items.push_back({copied_item(copier, node), node.open, std::move(kids)});
    }
    return items;
}

OutlineItem outline_group(const std::string& title, QPDFObjectHandle page, std::vector<OutlineItem> kids) {
    auto item = page.getOwningQPDF()->makeIndirectObject(QPDFObjectHandle::newDictionary());
    item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
    item.replaceKey("/Dest", opening(page));
    return {item, true, std::move(kids)};
}

QPDFObjectHandle write_outline(QPDF& output, const std::vector<OutlineItem>& items) {
    auto outlines = output.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(link(outlines, items)));
    return outlines;
}

}  // namespace ferolin
