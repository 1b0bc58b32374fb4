#include "ferolin/platform/process.h"

#ifdef _WIN32
#include <cstdio>
#else
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#endif

namespace ferolin {

#ifdef _WIN32

void prepare_process() {
    // Merging keeps every input open; the C runtime allows 512 open streams unless asked.
    _setmaxstdio(8192);
}

void start_with_one_openmp_thread(char**) {}

#else

void prepare_process() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // A file-size limit (ulimit -f) makes a write fail instead of ending the program, so that
    // the writer can remove its temporary file and say what happened.
    std::signal(SIGXFSZ, SIG_IGN);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void start_with_one_openmp_thread(char** argv) {
    if (std::getenv("OMP_THREAD_LIMIT")) return;
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::execv("/proc/self/exe", argv);
}

#endif

}  // namespace ferolin
