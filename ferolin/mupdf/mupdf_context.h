// RAII ownership of a MuPDF context; MuPDF errors become C++ exceptions.
#pragma once

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

namespace ferolin {

// A failure reported by MuPDF, carrying MuPDF's own message.
class MuPdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Owns one fz_context with the standard document handlers registered. MuPDF's warnings
// (repaired files, damaged image data) are collected instead of printed.
class MuContext {
public:
    // With `allocator`, MuPDF takes its memory from there (tests make it fail on purpose).
    explicit MuContext(const fz_alloc_context* allocator = nullptr);
    ~MuContext();
    MuContext(const MuContext&) = delete;
    MuContext& operator=(const MuContext&) = delete;

    fz_context* get() const { return context_; }
    // The warnings since the last clear_warnings(), the first few of them.
    std::vector<std::string> warnings() const;
    void clear_warnings();

private:
    // Called by MuPDF from C: it only copies into storage that exists already, so that
    // nothing can throw across MuPDF's frames.
    static void collect_warning(void* self, const char* message) noexcept;

    static constexpr std::size_t KEPT_WARNINGS = 16;
    static constexpr std::size_t WARNING_LENGTH = 256;

    fz_context* context_;
    std::array<std::array<char, WARNING_LENGTH>, KEPT_WARNINGS> warnings_{};
    std::size_t warning_count_ = 0;
};

// Owning handle for a MuPDF object held outside an fz_try region: MuOwned<fz_pixmap,
// fz_drop_pixmap> pixmap(raw, {context}).
template <typename T, void (*Drop)(fz_context*, T*)>
struct MuDropper {
    fz_context* context;
    void operator()(T* object) const { Drop(context, object); }
};
template <typename T, void (*Drop)(fz_context*, T*)>
using MuOwned = std::unique_ptr<T, MuDropper<T, Drop>>;

// Runs MuPDF calls and turns a MuPDF error into MuPdfError with MuPDF's message. The body
// must hold only plain C values: no C++ object may live across the setjmp region.
template <typename Body>
void mu_call(fz_context* context, Body&& body) {
    bool failed = false;
    fz_try(context) {
        body();
    }
    fz_catch(context) {
        failed = true;
    }
    if (failed) throw MuPdfError(fz_caught_message(context));
}

}  // namespace ferolin
