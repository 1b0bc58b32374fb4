#include <qpdf/QPDFObjectHandle.hh>

#include "ferolin/operations/merging.h"
#include "ferolin/base/paths.h"
#include "ferolin/qpdf/assembly.h"
#include "ferolin/operations/conventions.h"

namespace ferolin {
namespace {

// The title that a merged file's bookmark shows: its document title, else its file name.
std::string bookmark_title(SourceDocument& source) {
    auto title = source.pdf().getTrailer().getKey("/Info").getKey("/Title");
    if (title.isString() && !title.getUTF8Value().empty()) return title.getUTF8Value();
    return file_name(source.path());
}

std::vector<int> all_pages(const SourceDocument& source) {
    std::vector<int> indexes(source.page_count());
    for (int i = 0; i < source.page_count(); ++i) indexes[i] = i;
    return indexes;
}

}  // namespace

bool merge_pdfs(const std::vector<std::string>& file_list, const std::string& output_path, Job* job) {
    // Sources stay open until the output is written: qpdf copies page content lazily.
    std::vector<std::unique_ptr<SourceDocument>> sources;
    for (const auto& path : file_list) {
        const std::string name = file_name(path);
        sources.push_back(std::make_unique<SourceDocument>(path, "Datei ist passwortgeschützt: " + name));
    }
    DocumentAssembler assembler;
    for (auto& source : sources) assembler.append(*source, all_pages(*source), bookmark_title(*source));
    assembler.write(output_path, job);
    return true;
}

std::string merge_status(std::size_t file_count, const std::string& output_path) {
    return "Erfolg: " + std::to_string(file_count) + " Dateien zusammengefügt und gespeichert unter " + output_path;
}

}  // namespace ferolin
