// RAII ownership of a MuPDF context; MuPDF errors become C++ exceptions.
#pragma once

#include <stdexcept>
#include <string>

extern "C" {
#include <mupdf/fitz.h>
}

namespace ferolin {

// A failure reported by MuPDF, carrying MuPDF's own message.
class MuPdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Owns one fz_context with the standard document handlers registered.
class MuContext {
public:
    MuContext();
    ~MuContext();
    MuContext(const MuContext&) = delete;
    MuContext& operator=(const MuContext&) = delete;

    fz_context* get() const { return context_; }

private:
    fz_context* context_;
};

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
