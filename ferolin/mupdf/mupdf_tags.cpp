/*
 * Adds structure elements to a tagged PDF and ties each to marked content on its page from both
 * sides. The constructor looks up the structure tree once and chooses the parent; add() then gets
 * the page's array from page_entry, takes its length as the new MCID, and enters the element both
 * there and, through append_kid, beneath the parent. The caller has to mark the content with the
 * number returned. The tagger borrows its objects, so the document must outlive it.
 */
#include "ferolin/mupdf/mupdf_tags.h"

namespace ferolin {
namespace {

// The parent-tree entry (an array indexed by MCID) of the page's marked content; a page without
// one gets a new entry. Null where the tree is not a flat list of numbers. Plain MuPDF calls.
pdf_obj* page_entry(fz_context* ctx, pdf_document* document, pdf_obj* structure, pdf_obj* page) {
    pdf_obj* tree = pdf_dict_gets(ctx, structure, "ParentTree");
    pdf_obj* key = pdf_dict_get(ctx, page, PDF_NAME(StructParents));
    // A page that already has a key keeps it. If that key leads to no array, the page is given up,
    // since a new key would cut its existing content off from its elements.
    if (pdf_is_int(ctx, key)) {
        pdf_obj* entry = pdf_lookup_number(ctx, tree, pdf_to_int(ctx, key));
        return pdf_is_array(ctx, entry) ? entry : nullptr;
    }
    if (!pdf_is_dict(ctx, tree)) {
        pdf_obj* created = pdf_add_new_dict(ctx, document, 1);
        pdf_dict_puts(ctx, structure, "ParentTree", created);
        pdf_drop_obj(ctx, created);
        tree = created;
    }
    // With Kids the tree is spread over several nodes with key ranges of their own, which a pair
    // appended here would not fit.
    if (pdf_dict_get(ctx, tree, PDF_NAME(Kids))) return nullptr;
    pdf_obj* nums = pdf_dict_get(ctx, tree, PDF_NAME(Nums));
    if (!pdf_is_array(ctx, nums)) nums = pdf_dict_put_array(ctx, tree, PDF_NAME(Nums), 2);
    int next = pdf_to_int(ctx, pdf_dict_gets(ctx, structure, "ParentTreeNextKey"));
    const int length = pdf_array_len(ctx, nums);
    // Nums alternates keys and values in ascending order, so the last key stands at length - 2.
    // With keys 0 and 7 and a stored next key of 3, the new key is 8; a missing next key reads as
    // 0.
    if (length >= 2 && pdf_to_int(ctx, pdf_array_get(ctx, nums, length - 2)) >= next)
        next = pdf_to_int(ctx, pdf_array_get(ctx, nums, length - 2)) + 1;
    pdf_array_push_int(ctx, nums, next);
    pdf_obj* entry = pdf_array_push_array(ctx, nums, 1);
    pdf_dict_put_int(ctx, page, PDF_NAME(StructParents), next);
    pdf_dict_puts_drop(ctx, structure, "ParentTreeNextKey", pdf_new_int(ctx, next + 1));
    return entry;
}

// Adds `element` to the kids of `parent`.
void append_kid(fz_context* ctx, pdf_obj* parent, pdf_obj* element) {
    pdf_obj* kids = pdf_dict_get(ctx, parent, PDF_NAME(K));
    if (pdf_is_array(ctx, kids)) {
        pdf_array_push(ctx, kids, element);
        return;
    }
    pdf_obj* list = pdf_dict_put_array(ctx, parent, PDF_NAME(K), 2);
    if (kids) pdf_array_push(ctx, list, kids);
    pdf_array_push(ctx, list, element);
}

}  // namespace

PageTagger::PageTagger(MuDocument& document) : context_(document.context()), document_(document.get()) {
    mu_call(context_, [&] {
        pdf_obj* structure = pdf_dict_getp(context_, pdf_trailer(context_, document_), "Root/StructTreeRoot");
        if (!pdf_is_dict(context_, structure)) return;
        structure_ = structure;
        // The document's own top element (usually "Document") holds what is added.
        pdf_obj* kids = pdf_dict_get(context_, structure, PDF_NAME(K));
        pdf_obj* first = pdf_is_array(context_, kids) ? pdf_array_get(context_, kids, 0) : kids;
        // New elements point back to their parent through P, so it has to be an object with a
        // number; failing that, the structure root takes them.
        parent_ = pdf_is_dict(context_, first) && pdf_is_indirect(context_, first) ? first : structure;
    });
}

int PageTagger::add(MuPage& page, const char* role, const std::string& alt) {
    if (!structure_) return -1;
    fz_context* ctx = context_;
    pdf_obj* page_object = page.get()->obj;
    const char* alternative = alt.empty() ? nullptr : alt.c_str();
    int mcid = -1;
    mu_call(ctx, [&] {
        pdf_obj* entry = page_entry(ctx, document_, structure_, page_object);
        // Leaves mcid at -1, before any element has been created.
        if (!entry) return;
        pdf_obj* element = pdf_add_new_dict(ctx, document_, 6);
        fz_try(ctx) {
            pdf_dict_put_name(ctx, element, PDF_NAME(Type), "StructElem");
            pdf_dict_put_name(ctx, element, PDF_NAME(S), role);
            pdf_dict_put(ctx, element, PDF_NAME(P), parent_);
            pdf_dict_puts(ctx, element, "Pg", page_object);
            // K and the position in the array must be the same number: with three entries present,
            // the element gets MCID 3 and is pushed to index 3.
            pdf_dict_put_int(ctx, element, PDF_NAME(K), pdf_array_len(ctx, entry));
            if (alternative) pdf_dict_put_text_string(ctx, element, PDF_NAME(Alt), alternative);
            mcid = pdf_array_len(ctx, entry);
            pdf_array_push(ctx, entry, element);
            append_kid(ctx, parent_, element);
        }
        // The array and the parent's kids hold references of their own, so this one is released on
        // success and failure alike.
        fz_always(ctx) { pdf_drop_obj(ctx, element); }
        fz_catch(ctx) { fz_rethrow(ctx); }
    });
    return mcid;
}

}  // namespace ferolin
