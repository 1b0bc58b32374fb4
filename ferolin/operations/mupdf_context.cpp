#include "ferolin/operations/mupdf_context.h"

namespace ferolin {
namespace {

// MuPDF's warnings (repaired xref tables, missing colour management) would otherwise go to
// standard error of the window program; failures still arrive as errors.
void ignore_warning(void*, const char*) {}

}  // namespace

MuContext::MuContext() : context_(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT)) {
    if (!context_) throw MuPdfError("MuPDF konnte nicht gestartet werden.");
    fz_set_warning_callback(context_, ignore_warning, nullptr);
    bool registered = true;
    fz_try(context_) {
        fz_register_document_handlers(context_);
    }
    fz_catch(context_) {
        registered = false;
    }
    if (!registered) {
        const std::string message = fz_caught_message(context_);
        fz_drop_context(context_);
        throw MuPdfError(message);
    }
}

MuContext::~MuContext() {
    fz_drop_context(context_);
}

}  // namespace ferolin
