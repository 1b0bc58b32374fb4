#include "ferolin/mupdf/duplicate_objects.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_set>

#include "ferolin/mupdf/mupdf_context.h"

namespace ferolin {
namespace {

// One object as the writer compares it: its text (references as numbers, not followed) and,
// for a stream, its data as stored.
struct ObjectText {
    char* text = nullptr;  // MuPDF's allocation
    std::size_t length = 0;
    fz_buffer* data = nullptr;  // streams only
    bool readable = true;
};

ObjectText object_text(fz_context* context, pdf_document* document, int number) {
    ObjectText seen;
    pdf_obj* object = nullptr;
    fz_var(object);
    fz_try(context) {
        const pdf_xref_entry* entry = pdf_get_xref_entry(context, document, number);
        if (!entry || entry->type == 0 || entry->type == 'f') break;  // a free entry: nothing to write
        object = pdf_load_object(context, document, number);
        seen.text = pdf_sprint_obj(context, nullptr, 0, &seen.length, object, 1, 0);
        if (pdf_obj_num_is_stream(context, document, number))
            seen.data = pdf_load_raw_stream_number(context, document, number);
    }
    fz_always(context) {
        pdf_drop_obj(context, object);
    }
    fz_catch(context) {
        seen.readable = false;
    }
    return seen;
}

}  // namespace

int merge_level_needed(fz_context* context, pdf_document* document) {
    int count = 0;
    mu_call(context, [&] { count = pdf_xref_len(context, document); });
    // Hashes only: two objects that merely share one cost the slower search, never a merge.
    std::unordered_set<std::size_t> objects, streams;
    bool alike_objects = false;
    for (int number = 1; number < count; ++number) {
        ObjectText seen = object_text(context, document, number);
        if (seen.readable && !seen.text) continue;
        const std::size_t text_hash = std::hash<std::string_view>()({seen.text ? seen.text : "", seen.length});
        fz_free(context, seen.text);
        if (!seen.readable) {
            fz_drop_buffer(context, seen.data);
            return 4;
        }
        if (!seen.data) {
            alike_objects = !objects.insert(text_hash).second || alike_objects;
            continue;
        }
        unsigned char* data = nullptr;
        const std::size_t size = fz_buffer_storage(context, seen.data, &data);
        const std::size_t data_hash = std::hash<std::string_view>()({reinterpret_cast<const char*>(data), size});
        fz_drop_buffer(context, seen.data);
        if (!streams.insert(text_hash * 31 + data_hash).second) return 4;
    }
    return alike_objects ? 3 : 2;
}

}  // namespace ferolin
