#include <filesystem>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/qpdf_input.h"

namespace ferolin {

bool merge_pdfs(const std::vector<std::string>& file_list, const std::string& output_path) {
    QPDF output;
    output.emptyPDF();
    QPDFPageDocumentHelper output_pages(output);

    // Inputs stay open until the output is written: qpdf copies page objects lazily.
    std::vector<std::unique_ptr<QPDF>> inputs;
    for (const auto& path : file_list) {
        const std::string name = std::filesystem::path(path).filename().string();
        inputs.push_back(open_unprotected_pdf(path, "Datei ist passwortgeschützt: " + name));
        for (auto& page : pages_of(*inputs.back(), path)) {
            output_pages.addPage(page, false);
        }
    }
    write_pdf(output, output_path);
    return true;
}

std::string merge_status(std::size_t file_count, const std::string& output_path) {
    return "Erfolg: " + std::to_string(file_count) + " Dateien zusammengefügt und gespeichert unter " + output_path;
}

}  // namespace ferolin
