#include "ferolin/mupdf/jpeg_warnings.h"

#include <cstdio>

#include <jpeglib.h>

namespace ferolin {
namespace {

thread_local unsigned long jpeg_warnings = 0;

// libjpeg's message hook: a warning (level -1) is counted, traces are dropped, nothing printed.
void count_warning(j_common_ptr decoder, int level) {
    if (level >= 0) return;
    ++decoder->err->num_warnings;
    ++jpeg_warnings;
}

void print_nothing(j_common_ptr) {}

}  // namespace

JpegWarningWatch::JpegWarningWatch() : start_(jpeg_warnings) {}

bool JpegWarningWatch::seen() const {
    return jpeg_warnings != start_;
}

}  // namespace ferolin

// Every error manager MuPDF sets up comes from here: the linker sends MuPDF's calls of
// jpeg_std_error to this wrapper (--wrap), which takes libjpeg's own and adds the quiet hooks
// above. MuPDF keeps its own error_exit, which turns a fatal error into an exception.
extern "C" struct jpeg_error_mgr* __real_jpeg_std_error(struct jpeg_error_mgr* manager);

extern "C" struct jpeg_error_mgr* __wrap_jpeg_std_error(struct jpeg_error_mgr* manager) {
    __real_jpeg_std_error(manager);
    manager->emit_message = ferolin::count_warning;
    manager->output_message = ferolin::print_nothing;
    return manager;
}
