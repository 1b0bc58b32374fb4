/*
 * Takes a PDF from its path to a qpdf object, its page list and an output file, turning a needed
 * password or an empty page list into the program's own exceptions.
 */
#include "ferolin/operations/qpdf_input.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/output_file.h"
#include "ferolin/operations/pread_input.h"

namespace ferolin {

std::unique_ptr<QPDF> open_unprotected_pdf(const std::string& path, const std::string& refusal_message) {
    require_regular_input(path);
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    reading(path, [&] {
        try {
            pdf->processInputSource(std::make_shared<PreadInputSource>(path));
        } catch (const QPDFExc& error) {
            // Only a missing password gets the caller's message; other qpdf errors go on to
            // reading().
            if (error.getErrorCode() == qpdf_e_password) throw ProtectedFileError(refusal_message);
            throw;
        }
    });
    return pdf;
}

std::vector<QPDFPageObjectHelper> pages_of(QPDF& pdf, const std::string& path) {
    auto pages = reading(path, [&] { return QPDFPageDocumentHelper(pdf).getAllPages(); });
    if (pages.empty()) throw InvalidInputError("Die Datei " + quoted_name(path) + " enthält keine Seiten.");
    return pages;
}

void write_pdf(QPDF& pdf, const std::string& output_path, const std::function<void(QPDFWriter&)>& configure) {
    write_output_stream(output_path, [&](std::FILE* file) {
        // The path only names the output in messages; false keeps qpdf from closing the stream
        // that write_output_stream() handed over.
        QPDFWriter writer(pdf, output_path.c_str(), file, false);
        // Calling an empty function, the default, would throw; settings must be in place before
        // write().
        if (configure) configure(writer);
        writer.write();
    });
}

}  // namespace ferolin
