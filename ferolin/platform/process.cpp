#include "ferolin/platform/process.h"

#include <malloc.h>
#include <sys/resource.h>

#include <csignal>

namespace ferolin {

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

}  // namespace ferolin
