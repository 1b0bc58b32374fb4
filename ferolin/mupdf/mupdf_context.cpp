#include "ferolin/mupdf/mupdf_context.h"

#include <cstdio>

namespace ferolin {
namespace {

// Errors reach the caller as exceptions with MuPDF's message; printing them too would say
// everything twice.
void ignore_error(void*, const char*) {}

}  // namespace

// MuPDF keeps decoded images and fonts for reuse; 256 MB by default, which a scanned document
// fills with images it never needs again.
constexpr std::size_t STORE_LIMIT = 32 << 20;

MuContext::MuContext(const fz_alloc_context* allocator) : context_(fz_new_context(allocator, nullptr, STORE_LIMIT)) {
    if (!context_) throw MuPdfError("MuPDF konnte nicht gestartet werden.");
    fz_set_warning_callback(context_, collect_warning, this);
    fz_set_error_callback(context_, ignore_error, nullptr);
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

void MuContext::collect_warning(void* self, const char* message) noexcept {
    auto* context = static_cast<MuContext*>(self);
    if (context->warning_count_ == KEPT_WARNINGS) return;
    auto& kept = context->warnings_[context->warning_count_++];
    std::snprintf(kept.data(), kept.size(), "%s", message);
}

std::vector<std::string> MuContext::warnings() const {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < warning_count_; ++i) result.emplace_back(warnings_[i].data());
    return result;
}

void MuContext::clear_warnings() {
    fz_flush_warnings(context_);
    warning_count_ = 0;
}

}  // namespace ferolin
