// Settings of the whole process, made once by each program's main before any work.
#pragma once

#include <filesystem>

namespace ferolin {

// Process settings for large work: the limit of open files raised to what the system allows
// (merging keeps every input open), large buffers kept by the allocator instead of being
// mapped and faulted in anew each time they grow, and files beyond the size limit refused
// with an error instead of a signal.
void prepare_process();

// Text recognition runs Tesseract, which spreads each page over every core with OpenMP; on few
// cores those threads stand in each other's way (a scan of four pages took 2.2 times as long on
// two cores). OpenMP reads its thread limit only when the program is loaded, so the program
// starts itself once more with OMP_THREAD_LIMIT=1; a limit already set is kept. Call it first in
// main, with main's arguments; if starting again fails, the program goes on as it is.
void start_with_one_openmp_thread(char** argv);

// The folder that holds the running program.
std::filesystem::path program_folder();

}  // namespace ferolin
