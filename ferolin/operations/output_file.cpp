#include "ferolin/operations/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "ferolin/operations/conventions.h"

namespace ferolin {
namespace {

namespace fs = std::filesystem;

std::system_error write_failure(int error, const std::string& path) {
    return std::system_error(error, std::generic_category(),
                             "Die Datei " + quoted_name(path) + " konnte nicht geschrieben werden");
}

// Temporary files being written, removed when the program is interrupted. A signal handler
// may only touch plain memory, so the paths live in fixed buffers.
struct PendingFile {
    volatile std::sig_atomic_t used = 0;
    char path[4096] = {};
};
std::array<PendingFile, 8> pending_files;

extern "C" void remove_pending_files_and_stop(int signal_number) {
    for (auto& file : pending_files) {
        if (file.used) ::unlink(file.path);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void install_interrupt_cleanup() {
    static const bool installed = [] {
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current {};
            // A program that handles the signal itself keeps its handler.
            if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
                struct sigaction cleanup {};
                cleanup.sa_handler = remove_pending_files_and_stop;
                sigemptyset(&cleanup.sa_mask);
                ::sigaction(signal_number, &cleanup, nullptr);
            }
        }
        return true;
    }();
    (void)installed;
}

// Registers a temporary file for removal on interruption while it lives.
class PendingRegistration {
public:
    explicit PendingRegistration(const std::string& path) {
        install_interrupt_cleanup();
        for (auto& file : pending_files) {
            if (file.used || path.size() >= sizeof file.path) continue;
            std::memcpy(file.path, path.c_str(), path.size() + 1);
            file.used = 1;
            slot_ = &file;
            break;
        }
    }
    ~PendingRegistration() {
        if (slot_) slot_->used = 0;
    }
    PendingRegistration(const PendingRegistration&) = delete;
    PendingRegistration& operator=(const PendingRegistration&) = delete;

private:
    PendingFile* slot_ = nullptr;
};

// The file that writing to `output_path` replaces: a symbolic link is followed to its target,
// so that the link stays and the file it points to gets the new content.
fs::path real_target(const std::string& output_path) {
    fs::path target(output_path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(target, error)) return target;
        const fs::path next = fs::read_symlink(target, error);
        if (error) return target;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    throw write_failure(ELOOP, output_path);
}

// Refuses what writing must not replace: a folder, device or pipe, and a write-protected file.
// Returns the mode of the file that is replaced, or none when there is none yet.
std::optional<mode_t> replaced_mode(const fs::path& target, const std::string& output_path) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode)) {
        throw InvalidInputError("Die Ausgabe " + quoted_name(output_path) +
                                " ist keine gewöhnliche Datei (sondern etwa ein Ordner, ein Gerät oder eine Pipe) und "
                                "wird nicht ersetzt.");
    }
    if ((status.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
        throw InvalidInputError("Die Datei " + quoted_name(output_path) +
                                " ist schreibgeschützt und wird nicht ersetzt.");
    }
    return status.st_mode & 07777;
}

// A new, empty file beside the target, open for writing, created as a plain create would
// create the output (the kernel applies the umask); its name stays within the file-system
// limit of 255 bytes however long the target's name is.
std::pair<std::string, int> create_temporary_beside(const fs::path& target, const std::string& output_path) {
    constexpr std::size_t NAME_LIMIT = 255;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string stem = "." + target.filename().string() + ".";
    if (stem.size() + 6 > NAME_LIMIT) stem = ".ferolin.";
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) ^ reinterpret_cast<std::uintptr_t>(&stem) ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            name += letters[(seed >> 33) % (sizeof letters - 1)];
        }
        const std::string path = (folder / name).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return {path, fd};
        if (errno != EEXIST) throw write_failure(errno, output_path);
    }
    throw write_failure(EEXIST, output_path);
}

// The temporary file beside the target, open for writing, and the mode the finished file gets:
// that of the file it replaces, else the usual mode of a new file, which the kernel gave the
// temporary file.
struct Temporary {
    fs::path target;
    std::string path;
    int fd;
    mode_t mode;
};

Temporary prepare_output(const std::string& output_path) {
    const fs::path target = real_target(output_path);
    const std::optional<mode_t> replaced = replaced_mode(target, output_path);
    const auto [path, fd] = create_temporary_beside(target, output_path);
    struct stat created {};
    const mode_t mode = replaced ? *replaced : ::fstat(fd, &created) == 0 ? created.st_mode & 07777 : 0644;
    return {target, path, fd, mode};
}

// Runs a writer; a library's failure gets the German lead sentence, and the hidden temporary
// file's name in its message becomes the name of the output the user chose.
template <typename Write>
void writing(const std::string& temporary, const std::string& output_path, Write&& write) {
    try {
        write();
    } catch (const OperationError&) {
        throw;
    } catch (const std::system_error&) {
        throw;
    } catch (const std::exception& error) {
        std::string message = failure_text(error);
        for (std::size_t at; (at = message.find(temporary)) != std::string::npos;)
            message.replace(at, temporary.size(), output_path);
        throw std::runtime_error("Die Datei " + quoted_name(output_path) + " konnte nicht geschrieben werden: " +
                                 message);
    }
}

void finish(const std::string& temporary, const fs::path& target, mode_t mode, const std::string& output_path) {
    // Also when a library created the file anew with its own mode.
    if (::chmod(temporary.c_str(), mode) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0)
        throw write_failure(errno, output_path);
}

}  // namespace

void write_output_file(const std::string& output_path,
                       const std::function<void(const std::string& temporary_path)>& write) {
    const auto [target, temporary, fd, mode] = prepare_output(output_path);
    const PendingRegistration pending(temporary);
    ::close(fd);
    try {
        writing(temporary, output_path, [&] { write(temporary); });
        finish(temporary, target, mode, output_path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

void write_output_stream(const std::string& output_path, const std::function<void(std::FILE* file)>& write) {
    const auto [target, temporary, fd, mode] = prepare_output(output_path);
    const PendingRegistration pending(temporary);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        throw write_failure(error, output_path);
    }
    try {
        writing(temporary, output_path, [&] { write(file); });
        // A full disk may show only when the last buffer is flushed.
        const bool written = std::fflush(file) == 0 && !std::ferror(file);
        const int error = errno;
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (!written || !closed) throw write_failure(written ? errno : error, output_path);
        finish(temporary, target, mode, output_path);
    } catch (...) {
        if (file) std::fclose(file);
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace ferolin
