// Merging: the pages of several PDFs, in list order, in one new PDF.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ferolin/base/job.h"

namespace ferolin {

// Joins the pages of `file_list`, in list order, into one new PDF at `output_path`.
// Throws ProtectedFileError naming the first encrypted input; nothing is written then.
// `job`, if given, hears how far the writing has come and can stop it.
bool merge_pdfs(const std::vector<std::string>& file_list, const std::string& output_path, Job* job = nullptr);
// "Erfolg: {0} Dateien zusammengefügt und gespeichert unter {1}", said by the window and the CLI.
std::string merge_status(std::size_t file_count, const std::string& output_path);

}  // namespace ferolin
