#include "ferolin/platform/process.h"

#ifdef _WIN32
#include <windows.h>

#include <bcrypt.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include <qpdf/QUtil.hh>
#include <qpdf/RandomDataProvider.hh>
#else
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#endif

namespace ferolin {

#ifdef _WIN32

namespace {

// Random bytes from the system's generator, without the provider context that qpdf opens anew
// for every call on Windows (one per encrypted stream: a file of 20,000 streams took minutes).
class SystemRandom : public RandomDataProvider {
public:
    void provideRandomData(unsigned char* data, size_t length) override {
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, data, static_cast<ULONG>(length),
                                              BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            throw std::runtime_error("Der Zufallsgenerator des Systems ist nicht verfügbar.");
    }
};

}  // namespace

void prepare_process() {
    // Merging keeps every input open; the C runtime allows 512 open streams unless asked.
    _setmaxstdio(8192);
    static SystemRandom random;
    QUtil::setRandomDataProvider(&random);
}

void start_with_one_openmp_thread(char**) {}

std::filesystem::path program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length;
    while ((length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size())
        path.resize(path.size() * 2);
    path.resize(length);
    return std::filesystem::path(path).parent_path();
}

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

std::filesystem::path program_folder() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

#endif

}  // namespace ferolin
