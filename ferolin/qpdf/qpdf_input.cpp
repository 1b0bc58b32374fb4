#include "ferolin/qpdf/qpdf_input.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/Pl_Discard.hh>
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

bool stream_decodes(QPDFObjectHandle stream) {
    Pl_Discard discard;
    try {
        bool attempted = false;  // not for JPEG data, which the level leaves as it is
        return stream.pipeStreamData(&discard, &attempted, 0, qpdf_dl_generalized, true);
    } catch (const std::exception&) {
        return false;
    }
}

std::size_t undecodable_page_contents(QPDF& pdf) {
    std::size_t failures = 0;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        std::vector<QPDFObjectHandle> streams;
        try {
            streams = page.getPageContents();
        } catch (const std::exception&) {
            ++failures;
            continue;
        }
        for (auto& stream : streams)
            if (!stream_decodes(stream)) ++failures;
    }
    return failures;
}

namespace {

// Counts the leaf pages under `node` and corrects each /Count on the way; `seen` stops a loop.
std::size_t correct_page_counts(QPDFObjectHandle node, std::set<QPDFObjGen>& seen) {
    if (!node.isDictionary() || !seen.insert(node.getObjGen()).second) return 0;
    auto kids = node.getKey("/Kids");
    if (!kids.isArray()) return 1;
    std::size_t pages = 0;
    for (auto& kid : kids.aitems()) pages += correct_page_counts(kid, seen);
    if (!node.getKey("/Count").isInteger() || node.getKey("/Count").getUIntValue() != pages)
        node.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages)));
    return pages;
}

// The page count that viewers read is the tree's /Count: a file whose /Count disagrees with the
// pages it holds (one that says 0, say) would open empty in them.
void correct_page_counts(QPDF& pdf, std::size_t pages) {
    auto tree = pdf.getRoot().getKey("/Pages");
    auto count = tree.getKey("/Count");
    if (count.isInteger() && count.getUIntValue() == pages) return;
    std::set<QPDFObjGen> seen;
    correct_page_counts(tree, seen);
}

}  // namespace

void write_pdf(QPDF& pdf, const std::string& output_path, const std::function<void(QPDFWriter&)>& configure,
               const std::string& password, const OutputCheck& check, Job* job, NewFileSync sync) {
    const std::size_t pages = QPDFPageDocumentHelper(pdf).getAllPages().size();
    correct_page_counts(pdf, pages);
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
        written_pdf_check(output_path, pages, password, check, [&pdf] { return undecodable_page_contents(pdf); }),
        sync);
}

namespace {

[[noreturn]] void refuse_written(const std::string& output_path, const std::string& why) {
    throw FileWriteError("Die neue Datei " + quoted_name(output_path) + why + " Es wurde nichts gespeichert.");
}

// Judges a written file by what a reader meets: its pages, as counted through the page tree and
// as its /Count says, and their contents. The library's warnings about the rest (an invalid /ID, a
// stray # in a name) do not matter to anyone reading it.
void require_written_pdf(const std::string& written_path, const std::string& output_path, std::size_t expected_pages,
                         const std::string& password, const std::function<std::size_t()>& source_failures) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    std::size_t pages = 0;
    long long counted = -1;
    try {
        pdf.processInputSource(std::make_shared<PreadInputSource>(written_path), password.c_str());
        pages = QPDFPageDocumentHelper(pdf).getAllPages().size();
        auto count = pdf.getRoot().getKey("/Pages").getKey("/Count");
        if (count.isInteger()) counted = count.getIntValue();
    } catch (const std::exception&) {
        // The library's words would speak of our hidden temporary file.
        refuse_written(output_path, " ließ sich nicht wieder lesen.");
    }
    if (pages != expected_pages)
        refuse_written(output_path, " hätte " + std::to_string(pages) + " statt " + std::to_string(expected_pages) +
                                        " Seiten gehabt.");
    if (counted != static_cast<long long>(pages))
        refuse_written(output_path, " hätte in Anzeigeprogrammen " + std::to_string(std::max(counted, 0LL)) +
                                        " statt " + std::to_string(pages) + " Seiten gezeigt.");
    if (source_failures) {
        const std::size_t failures = undecodable_page_contents(pdf);
        // A content stream that was damaged in the input stays as it was.
        if (failures > 0 && failures > source_failures())
            refuse_written(output_path, " ließe sich nicht vollständig lesen: Der Inhalt einer Seite wäre unlesbar.");
    }
}

}  // namespace

OutputCheck written_pdf_check(const std::string& output_path, std::size_t expected_pages, const std::string& password,
                              const OutputCheck& also, const std::function<std::size_t()>& source_failures) {
    return [=](const std::string& written) {
        require_written_pdf(written, output_path, expected_pages, password, source_failures);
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
