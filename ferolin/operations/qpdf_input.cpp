#include "ferolin/operations/qpdf_input.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/output_file.h"

namespace ferolin {

std::unique_ptr<QPDF> open_unprotected_pdf(const std::string& path, const std::string& refusal_message) {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    try {
        pdf->processFile(path.c_str());
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() == qpdf_e_password) throw ProtectedFileError(refusal_message);
        throw;
    }
    if (pdf->isEncrypted()) throw ProtectedFileError(refusal_message);
    return pdf;
}

void write_pdf(QPDF& pdf, const std::string& output_path) {
    write_output_stream(output_path, [&pdf, &output_path](std::FILE* file) {
        QPDFWriter writer(pdf, output_path.c_str(), file, false);
        writer.write();
    });
}

}  // namespace ferolin
