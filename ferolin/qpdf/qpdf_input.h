// Opening PDF inputs with qpdf, the basic PDF library.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/base/job.h"

#include "ferolin/platform/output_file.h"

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

// Lets `job`, if any, hear how far `writer` has come (in percent), and stop it.
void report_writing(QPDFWriter& writer, Job* job);

// Writes `pdf` to `output_path` through write_output_file(); `configure` may set up the
// writer first (encryption, say); streams are written as stored unless it says otherwise. The
// written file is read again before it replaces anything (see written_pdf_check); `password`
// opens it when `configure` encrypts it. A failure to read the source while writing names the
// source. `check` may look at the written file too. `job` hears how far the writing has come
// (in percent) and can stop it.
void write_pdf(QPDF& pdf, const std::string& output_path,
               const std::function<void(QPDFWriter&)>& configure = nullptr, const std::string& password = "",
               const OutputCheck& check = nullptr, Job* job = nullptr, NewFileSync sync = NewFileSync::at_once);

// The check of a PDF just written for `output_path`: it opens the file (with `password`) and
// throws FileWriteError, saying that nothing was saved, unless it holds `expected_pages` pages,
// counted through its page tree and by the tree's /Count alike, and, where `source_failures` is
// given, no more undecodable page contents than it returns for the source; then `also` looks at
// it, if given. Warnings about anything else do not count.
OutputCheck written_pdf_check(const std::string& output_path, std::size_t expected_pages,
                              const std::string& password = "", const OutputCheck& also = nullptr,
                              const std::function<std::size_t()>& source_failures = nullptr);

// Whether the data of `stream` decodes; images stored as JPEG are decoded only as far as their
// other filters go.
bool stream_decodes(QPDFObjectHandle stream);

// How many content streams of the pages of `pdf` cannot be decoded (a page whose contents
// cannot be found counts once).
std::size_t undecodable_page_contents(QPDF& pdf);

// The document as qpdf reads it, written into memory: a damaged file rebuilt from what qpdf
// found in it.
std::shared_ptr<Buffer> pdf_in_memory(QPDF& pdf);

}  // namespace ferolin
