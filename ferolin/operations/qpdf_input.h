// Opening PDF inputs with qpdf, the basic PDF library.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace ferolin {

inline constexpr const char* PROTECTED_MESSAGE = "Datei ist passwortgeschützt.";

// Opens `path` without a password. Throws ProtectedFileError(refusal_message) when the document
// cannot be opened without one. A file that opens without a password (one with an owner
// password only) is opened; written whole, it keeps its protection.
std::unique_ptr<QPDF> open_unprotected_pdf(const std::string& path,
                                           const std::string& refusal_message = PROTECTED_MESSAGE);

// The pages of `pdf`, read from `path`; a document in which no page is found (a damaged page
// tree, say) is refused with InvalidInputError, since nothing could come of it.
std::vector<QPDFPageObjectHelper> pages_of(QPDF& pdf, const std::string& path);

// Writes `pdf` to `output_path` through write_output_file(); `configure` may set up the
// writer first (encryption, say).
void write_pdf(QPDF& pdf, const std::string& output_path,
               const std::function<void(QPDFWriter&)>& configure = nullptr);

}  // namespace ferolin
