#include "ferolin/mupdf/mupdf_page_tree.h"

#include <unordered_set>
#include <vector>

#include "ferolin/mupdf/mupdf_context.h"

namespace ferolin {
namespace {

// A node of the tree as one step of the walk sees it.
struct Node {
    int number = 0;      // its object number, 0 for a direct object
    int kid_count = -1;  // -1 for a page, -2 for what is neither page nor node
    int claimed = 0;     // its /Count
};

Node look_at(fz_context* context, pdf_obj* node) {
    Node seen;
    mu_call(context, [&] {
        seen.number = pdf_to_num(context, node);
        pdf_obj* kids = pdf_dict_get(context, node, PDF_NAME(Kids));
        if (pdf_is_array(context, kids)) {
            seen.kid_count = pdf_array_len(context, kids);
            seen.claimed = pdf_dict_get_int(context, node, PDF_NAME(Count));
        } else if (!pdf_is_dict(context, node)) {
            seen.kid_count = -2;
        }
    });
    return seen;
}

pdf_obj* kid_of(fz_context* context, pdf_obj* node, int index) {
    pdf_obj* kid = nullptr;
    mu_call(context, [&] { kid = pdf_array_get(context, pdf_dict_get(context, node, PDF_NAME(Kids)), index); });
    return kid;
}

// A new page object with the entries of `page`.
MuOwned<pdf_obj, pdf_drop_obj> copy_of(fz_context* context, pdf_document* document, pdf_obj* page) {
    pdf_obj* copy = nullptr;
    mu_call(context, [&] {
        pdf_obj* entries = pdf_copy_dict(context, page);
        fz_try(context) { copy = pdf_add_object(context, document, entries); }
        fz_always(context) { pdf_drop_obj(context, entries); }
        fz_catch(context) { fz_rethrow(context); }
    });
    return MuOwned<pdf_obj, pdf_drop_obj>(copy, {context});
}

// Puts every page directly beneath the root, with what it inherited written on itself.
void make_flat(fz_context* context, pdf_document* document, pdf_obj* root, const std::vector<pdf_obj*>& pages) {
    pdf_obj* kids = nullptr;
    mu_call(context, [&] { kids = pdf_new_array(context, document, static_cast<int>(pages.size())); });
    const MuOwned<pdf_obj, pdf_drop_obj> owned(kids, {context});
    for (pdf_obj* page : pages) {
        mu_call(context, [&] {
            pdf_flatten_inheritable_page_items(context, page);
            pdf_array_push(context, kids, page);
        });
    }
    mu_call(context, [&] {
        for (int i = 0; i < pdf_array_len(context, kids); ++i)
            pdf_dict_put(context, pdf_array_get(context, kids, i), PDF_NAME(Parent), root);
        pdf_dict_put(context, root, PDF_NAME(Kids), kids);
        pdf_dict_put_int(context, root, PDF_NAME(Count), pdf_array_len(context, kids));
    });
}

}  // namespace

int count_and_repair_page_tree(fz_context* context, pdf_document* document) {
    pdf_obj* root = nullptr;
    mu_call(context, [&] { root = pdf_dict_getp(context, pdf_trailer(context, document), "Root/Pages"); });
    if (!root) return 0;
    std::vector<pdf_obj*> pending{root}, pages;
    std::unordered_set<int> seen;
    std::vector<MuOwned<pdf_obj, pdf_drop_obj>> copies;  // held until the tree holds them
    bool counts_right = true;
    std::vector<std::pair<std::size_t, int>> open_nodes;  // pages found before a node, its claim
    while (!pending.empty()) {
        pdf_obj* node = pending.back();
        pending.pop_back();
        if (!node) {
            // The end of a node's kids: did its /Count tell the truth?
            const auto [before, claimed] = open_nodes.back();
            open_nodes.pop_back();
            counts_right = counts_right && static_cast<int>(pages.size() - before) == claimed;
            continue;
        }
        const Node seen_node = look_at(context, node);
        const bool again = seen_node.number > 0 && !seen.insert(seen_node.number).second;
        if (seen_node.kid_count == -1) {
            // A page named twice is two pages to every reader. The second becomes a page object
            // of its own, as qpdf makes it, so that what is drawn on one does not land on both.
            // A page written straight into the tree becomes an object of its own too: MuPDF
            // finds pages by their object.
            if (again || seen_node.number == 0) {
                copies.push_back(copy_of(context, document, node));
                node = copies.back().get();
                counts_right = false;
            }
            pages.push_back(node);
            continue;
        }
        if (seen_node.kid_count == -2 || again) {
            counts_right = false;
            continue;
        }
        open_nodes.emplace_back(pages.size(), seen_node.claimed);
        pending.push_back(nullptr);
        for (int i = seen_node.kid_count - 1; i >= 0; --i) pending.push_back(kid_of(context, node, i));
    }
    if (!counts_right && root) make_flat(context, document, root, pages);
    return static_cast<int>(pages.size());
}

}  // namespace ferolin
