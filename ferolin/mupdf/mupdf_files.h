// Files as MuPDF reads and writes them, each keeping its own position. MuPDF's own file stream
// seeks and reads anew for every object it parses, and its file output asks the system for its
// position before every object it writes: tens of thousands of system calls for a document of a
// few thousand pages.
#pragma once

#include <string>

extern "C" {
#include <mupdf/pdf.h>
}

namespace ferolin {

class Job;

// A new stream over the file at `path`, or null when the file cannot be opened (MuPDF's own
// opening then says why). Throws MuPDF's failure as an exception.
// A file opened through pread and a 64 KiB buffer.
fz_stream* open_buffered_file(fz_context* context, const std::string& path);

// Writes the document to the file at `path`, which exists and is replaced. Throws
// std::system_error when writing the file fails (a full disk), else MuPdfError with MuPDF's
// failure, which then lies in the document (an object that cannot be read, say). With `job`,
// writing stops with CancelledError soon after the job is cancelled.
void write_document(fz_context* context, pdf_document* document, const std::string& path,
                    const pdf_write_options& options, const Job* job = nullptr);

}  // namespace ferolin
