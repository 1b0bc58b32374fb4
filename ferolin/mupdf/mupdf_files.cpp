#include "ferolin/mupdf/mupdf_files.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "ferolin/base/job.h"
#include "ferolin/mupdf/mupdf_context.h"
#include "ferolin/platform/input_file.h"
#include "ferolin/platform/raw_output.h"

namespace ferolin {
namespace {

constexpr std::size_t BUFFER_SIZE = 64 * 1024;

// MuPDF's failures leave the callbacks below by longjmp, so they keep nothing with a destructor
// on their stack; this state lives on the heap until MuPDF closes the stream.
struct BufferedFile {
    std::unique_ptr<InputFile> input;
    std::int64_t buffer_start;  // file offset of buffer[0]
    std::size_t buffer_length;
    const Job* job;  // while the document is written: reading stops when it is cancelled
    unsigned char buffer[BUFFER_SIZE];
};

// Stops MuPDF inside a long call (writing a document) once the job is cancelled.
void stop_when_cancelled(fz_context* context, const Job* job) {
    if (job && job->cancelled()) fz_throw(context, FZ_ERROR_ABORT, "cancelled");
}

// Refills the buffer from the stream's position (the end of what was buffered).
int next_bytes(fz_context* context, fz_stream* stream, std::size_t) {
    auto* file = static_cast<BufferedFile*>(stream->state);
    stop_when_cancelled(context, file->job);
    const std::int64_t got =
        file->input->read_at_most(stream->pos, reinterpret_cast<char*>(file->buffer), BUFFER_SIZE);
    if (got < 0) fz_throw(context, FZ_ERROR_GENERIC, "read error");
    file->buffer_start = stream->pos;
    file->buffer_length = static_cast<std::size_t>(got);
    stream->rp = file->buffer;
    stream->wp = file->buffer + got;
    stream->pos += got;
    return got == 0 ? EOF : *stream->rp++;
}

// MuPDF passes SEEK_SET or SEEK_END. A place inside the buffer costs no system call.
void seek_to(fz_context* context, fz_stream* stream, std::int64_t offset, int whence) {
    auto* file = static_cast<BufferedFile*>(stream->state);
    const std::int64_t target = whence == SEEK_END ? file->input->size() + offset : offset;
    if (target < 0) fz_throw(context, FZ_ERROR_GENERIC, "cannot seek before the start of the file");
    const std::int64_t buffer_end = file->buffer_start + static_cast<std::int64_t>(file->buffer_length);
    if (target >= file->buffer_start && target <= buffer_end) {
        stream->rp = file->buffer + (target - file->buffer_start);
        stream->wp = file->buffer + file->buffer_length;
        stream->pos = buffer_end;
    } else {
        file->buffer_start = target;
        file->buffer_length = 0;
        stream->rp = stream->wp = file->buffer;
        stream->pos = target;
    }
}

void close_file(fz_context*, void* state) {
    delete static_cast<BufferedFile*>(state);
}

struct OutputFile {
    RawOutput raw;
    std::int64_t position = 0;
    int error = 0;  // the system's error number of a failed write, seek or close
    const Job* job = nullptr;
};

void fail_output_if(fz_context* context, OutputFile* file, int error, const char* what) {
    if (error == 0) return;
    file->error = error;
    fz_throw(context, FZ_ERROR_GENERIC, "%s error: %s", what, std::strerror(error));
}

void write_bytes(fz_context* context, void* state, const void* data, std::size_t length) {
    auto* file = static_cast<OutputFile*>(state);
    stop_when_cancelled(context, file->job);
    fail_output_if(context, file, file->raw.write_all(data, length), "write");
    file->position += static_cast<std::int64_t>(length);
}

std::int64_t written_so_far(fz_context*, void* state) {
    return static_cast<OutputFile*>(state)->position;
}

void seek_output(fz_context* context, void* state, std::int64_t offset, int whence) {
    auto* file = static_cast<OutputFile*>(state);
    fail_output_if(context, file, file->raw.seek(offset, whence, file->position), "seek");
}

// Closing reports what the system noticed late, such as a full disk.
void close_output(fz_context* context, void* state) {
    auto* file = static_cast<OutputFile*>(state);
    fail_output_if(context, file, file->raw.close(), "write");
}

void drop_output(fz_context*, void* state) {
    delete static_cast<OutputFile*>(state);
}

}  // namespace

fz_stream* open_buffered_file(fz_context* context, const std::string& path) {
    std::unique_ptr<InputFile> input;
    try {
        input = std::make_unique<InputFile>(path);
    } catch (const std::system_error&) {
        return nullptr;
    }
    auto* file = new BufferedFile{std::move(input), 0, 0, nullptr, {}};
    fz_stream* stream = nullptr;
    // On failure MuPDF has already handed the state to close_file.
    mu_call(context, [&] { stream = fz_new_stream(context, file, next_bytes, close_file); });
    stream->seek = seek_to;
    return stream;
}

void write_document(fz_context* context, pdf_document* document, const std::string& path,
                    const pdf_write_options& options, const Job* job) {
    auto file = std::make_unique<OutputFile>();
    file->job = job;
    if (const int error = file->raw.open(path)) throw std::system_error(error, std::generic_category(), path);
    // Reading the source, too, stops when the job is cancelled: merging identical objects
    // before the first byte is written can take a while.
    BufferedFile* source = document->file && document->file->next == next_bytes
                               ? static_cast<BufferedFile*>(document->file->state)
                               : nullptr;
    struct Watch {
        BufferedFile* source;
        ~Watch() {
            if (source) source->job = nullptr;
        }
    } const watch{source};
    if (source) source->job = job;
    fz_output* output = nullptr;
    // On failure MuPDF has already handed the state to drop_output.
    OutputFile* const state = file.release();
    mu_call(context, [&] { output = fz_new_output(context, 64 * 1024, state, write_bytes, close_output, drop_output); });
    output->tell = written_so_far;
    output->seek = seek_output;
    const MuOwned<fz_output, fz_drop_output> owned(output, {context});
    try {
        mu_call(context, [&] {
            pdf_write_document(context, document, output, &options);
            fz_close_output(context, output);
        });
    } catch (const MuPdfError&) {
        if (state->error) throw std::system_error(state->error, std::generic_category());
        if (job && job->cancelled()) throw CancelledError();
        throw;
    }
}

}  // namespace ferolin
