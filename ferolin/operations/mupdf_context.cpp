#include "ferolin/operations/mupdf_context.h"

namespace ferolin {

MuContext::MuContext() : context_(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT)) {
    if (!context_) throw MuPdfError("MuPDF konnte nicht gestartet werden.");
    bool registered = true;
    fz_try(context_) { fz_register_document_handlers(context_); }
    fz_catch(context_) { registered = false; }
    if (!registered) {
        const std::string message = fz_caught_message(context_);
        fz_drop_context(context_);
        throw MuPdfError(message);
    }
}

MuContext::~MuContext() { fz_drop_context(context_); }

}  // namespace ferolin
