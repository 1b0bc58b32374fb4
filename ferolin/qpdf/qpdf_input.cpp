#include "ferolin/qpdf/qpdf_input.h"

#include <stdexcept>

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/base/failures.h"
#include "ferolin/platform/files.h"
#include "ferolin/platform/output_file.h"
#include "ferolin/qpdf/pread_input.h"

namespace ferolin {

std::unique_ptr<QPDF> open_unprotected_pdf(const std::string& path, const std::string& refusal_message) {
    require_regular_input(path);
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    reading(path, [&] {
        try {
            pdf->processInputSource(std::make_shared<PreadInputSource>(path));
        } catch (const QPDFExc& error) {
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

void report_writing(QPDFWriter& writer, Job* job) {
    if (!job) return;
    writer.registerProgressReporter(std::make_shared<QPDFWriter::FunctionProgressReporter>(
        [job](int percent) { job_step(job, "Schreibe die Datei", percent, 100, Unit::percent); }));
}

void write_pdf(QPDF& pdf, const std::string& output_path, const std::function<void(QPDFWriter&)>& configure,
               const std::string& password, const OutputCheck& check, Job* job, NewFileSync sync) {
    const std::size_t pages = QPDFPageDocumentHelper(pdf).getAllPages().size();
    // Streams are copied as they are stored: a damaged one stays as it was, and the writer
    // prints nothing about it.
    pdf.setSuppressWarnings(true);
    write_output_stream(
        output_path,
        [&](std::FILE* file) {
            QPDFWriter writer(pdf, output_path.c_str(), file, false);
            writer.setDecodeLevel(qpdf_dl_none);
            if (configure) configure(writer);
            report_writing(writer, job);
            try {
                writer.write();
            } catch (const QPDFExc& error) {
                // Objects are read as they are written: a damaged one shows only now.
                if (error.getFilename() == output_path) throw;
                throw read_failure(error.getFilename(), error);
            }
        },
        written_pdf_check(output_path, pages, password, check), sync);
}

namespace {

void require_written_pdf(const std::string& written_path, const std::string& output_path, std::size_t expected_pages,
                         const std::string& password) {
    const std::string lead = "Die neue Datei " + quoted_name(output_path);
    const std::string nothing_saved = " Es wurde nichts gespeichert.";
    std::size_t pages = 0;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processInputSource(std::make_shared<PreadInputSource>(written_path), password.c_str());
        pages = QPDFPageDocumentHelper(pdf).getAllPages().size();
        if (pdf.anyWarnings()) throw std::runtime_error(pdf.getWarnings().front().what());
    } catch (const std::exception&) {
        // The library's words would speak of our hidden temporary file.
        throw FileWriteError(lead + " ließ sich nicht wieder lesen." + nothing_saved);
    }
    if (pages != expected_pages)
        throw FileWriteError(lead + " hätte " + std::to_string(pages) + " statt " + std::to_string(expected_pages) +
                             " Seiten gehabt." + nothing_saved);
}

}  // namespace

OutputCheck written_pdf_check(const std::string& output_path, std::size_t expected_pages, const std::string& password,
                              const OutputCheck& also) {
    return [=](const std::string& written) {
        require_written_pdf(written, output_path, expected_pages, password);
        if (also) also(written);
    };
}

std::shared_ptr<Buffer> pdf_in_memory(QPDF& pdf) {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    return writer.getBufferSharedPointer();
}

}  // namespace ferolin
