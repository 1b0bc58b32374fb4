#include "tessaro/output.h"

#include <cctype>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

fs::path real_target(const std::string& filename) {
    fs::path target(filename);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(target, error)) return target;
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
    return std::runtime_error("Die Datei " + quoted_name(filename) +
                              " konnte nicht gespeichert werden: " + std::generic_category().message(error));
}

// A library's message about the temporary file, told about the file the user chose, without
// the library's trailing line breaks.
std::string without_temporary_name(std::string message, const std::string& temporary, const std::string& shown) {
    for (auto at = message.find(temporary); at != std::string::npos; at = message.find(temporary, at + shown.size()))
        message.replace(at, temporary.size(), shown);
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
    return message;
}

}  // namespace

std::string quoted_name(const std::string& path) {
    return "„" + fs::path(path).filename().string() + "“";
}

void write_file_safely(const std::string& filename, const std::function<void(const std::string&)>& write) {
    const fs::path target = real_target(filename);
    const mode_t mode = mode_for(target, filename);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name = "." + target.filename().string() + ".XXXXXX";
    if (name.size() > 255) name = ".tessaro.XXXXXX";  // the file-system limit for one name
    std::string temporary = (folder / name).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw write_failure(errno, filename);
    ::close(fd);
    const InterruptCleanup cleanup(temporary);
    try {
        write(temporary);
    } catch (const std::exception& error) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("Die Datei " + quoted_name(filename) + " konnte nicht gespeichert werden: " +
                                 without_temporary_name(error.what(), temporary, target.filename()));
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if (::chmod(temporary.c_str(), mode) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw write_failure(error, filename);
    }
}

}  // namespace tessaro
