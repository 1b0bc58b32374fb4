// Writing on Linux and other POSIX systems: mkstemp beside the target, fsync, rename, and the
// folder synced; SIGINT, SIGTERM and SIGHUP remove the temporary file.
#include "tessaro/output.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// The one file being written, removed when the program is interrupted; a signal handler may
// only touch plain memory.
volatile std::sig_atomic_t writing = 0;
char temporary_path[4096];

extern "C" void remove_temporary_and_stop(int signal_number) {
    if (writing) ::unlink(temporary_path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

class InterruptCleanup {
public:
    explicit InterruptCleanup(const std::string& path) {
        static const bool installed = [] {
            for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
                struct sigaction current {};
                if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
                    struct sigaction cleanup {};
                    cleanup.sa_handler = remove_temporary_and_stop;
                    sigemptyset(&cleanup.sa_mask);
                    ::sigaction(signal_number, &cleanup, nullptr);
                }
            }
            return true;
        }();
        (void)installed;
        if (path.size() < sizeof temporary_path) {
            std::memcpy(temporary_path, path.c_str(), path.size() + 1);
            writing = 1;
        }
    }
    ~InterruptCleanup() { writing = 0; }
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;
};

// Holds back the interruption signals while the temporary file is created and registered, so
// that no moment exists in which it could be left behind.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal_number);
        ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_{};
};

fs::path folder_of(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Whether the kernel's rule for protected links forbids following `link`: in a folder that
// everyone may write to and that has the sticky bit (such as /tmp), only a link of one's own or
// of the folder's owner is followed; anyone else could have planted it.
bool planted_link(const fs::path& link) {
    struct stat link_status {}, folder_status {};
    if (::lstat(link.c_str(), &link_status) != 0 || ::stat(folder_of(link).c_str(), &folder_status) != 0) return false;
    const bool shared = (folder_status.st_mode & S_ISVTX) && (folder_status.st_mode & S_IWOTH);
    return shared && link_status.st_uid != ::geteuid() && link_status.st_uid != folder_status.st_uid;
}

fs::path real_target(const std::string& filename) {
    fs::path target(filename);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(target, error)) return target;
        if (planted_link(target))
            throw std::runtime_error("Unter " + quoted_name(filename) +
                                     " liegt ein Verweis, den ein anderer Benutzer in einem gemeinsamen Ordner angelegt "
                                     "hat. Er wird nicht verfolgt, und es wurde nichts gespeichert.");
        const fs::path next = fs::read_symlink(target, error);
        if (error) return target;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

// The mode of the file that is replaced, else what a plain create gives under the umask.
mode_t mode_for(const fs::path& target, const std::string& filename) {
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            throw std::runtime_error("Unter " + quoted_name(filename) +
                                     " liegt keine gewöhnliche Datei (sondern etwa ein Ordner, ein Gerät oder eine "
                                     "Pipe); sie wird nicht ersetzt.");
        if ((status.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
            throw std::runtime_error("Die Datei " + quoted_name(filename) +
                                     " ist schreibgeschützt und wird nicht ersetzt.");
        return status.st_mode & 07777;
    }
    mode_t mask = 022;
    if (std::FILE* proc = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, proc)) {
            if (std::sscanf(line, "Umask: %o", &value) == 1) mask = value;
        }
        std::fclose(proc);
    }
    return 0666 & ~mask;
}

std::runtime_error write_failure(int error, const std::string& filename) {
    return saving_failed(filename, std::generic_category().message(error));
}

// Flushes the file or folder at `path` to the disk; returns 0 or an error number.
int sync_path(const char* path, int flags) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// Gives the finished temporary file the replaced file's owner (where the process may), its
// mode, puts it on the disk and renames it into place, then makes the new name durable.
void put_in_place(const std::string& temporary, const fs::path& target, mode_t mode, const std::string& filename) {
    struct stat replaced {};
    if (::stat(target.c_str(), &replaced) == 0 && ::chown(temporary.c_str(), replaced.st_uid, replaced.st_gid) != 0) {
        // Not ours to give away: the new file belongs to whoever wrote it.
    }
    if (const int error = sync_path(temporary.c_str(), 0)) throw write_failure(error, filename);
    if (::chmod(temporary.c_str(), mode) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0)
        throw write_failure(errno, filename);
    if (const int error = sync_path(folder_of(target).c_str(), O_DIRECTORY)) throw write_failure(error, filename);
}

}  // namespace

void write_file_safely(const std::string& filename, const std::function<void(const std::string&)>& write) {
    const fs::path target = real_target(filename);
    const mode_t mode = mode_for(target, filename);
    std::string name = "." + target.filename().string() + ".XXXXXX";
    if (name.size() > 255) name = ".tessaro.XXXXXX";  // the file-system limit for one name
    std::string temporary = (folder_of(target) / name).string();
    std::optional<InterruptCleanup> cleanup;
    {
        const SignalsHeld held;
        // mkstemp makes the file readable by its owner alone until it is finished.
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0) throw write_failure(errno, filename);
        ::close(fd);
        cleanup.emplace(temporary);
    }
    try {
        write(temporary);
    } catch (const std::exception& error) {
        ::unlink(temporary.c_str());
        throw saving_failed(filename, without_temporary_name(error.what(), temporary, target.filename()));
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    try {
        put_in_place(temporary, target, mode, filename);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace tessaro
