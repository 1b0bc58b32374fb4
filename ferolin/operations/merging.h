// Merging: the pages of several PDFs, in list order, in one new PDF.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ferolin {

// Joins the pages of `file_list`, in list order, into one new PDF at `output_path`.
// Throws ProtectedFileError naming the first encrypted input; nothing is written then.
bool merge_pdfs(const std::vector<std::string>& file_list, const std::string& output_path);
// "Erfolg: {0} Dateien zusammengefügt und gespeichert unter {1}", said by the window and the CLI.
std::string merge_status(std::size_t file_count, const std::string& output_path);

}  // namespace ferolin
