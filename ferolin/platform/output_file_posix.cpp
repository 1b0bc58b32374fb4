#include "ferolin/platform/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "ferolin/base/failures.h"
#include "ferolin/platform/output_file_parts.h"

namespace ferolin {
namespace {

namespace fs = std::filesystem;

using output_parts::write_failure;
using output_parts::writing;

FileWriteError write_failure(int error, const std::string& path) {
    return write_failure(path, std::generic_category().message(error));
}

// The folder that holds `path`.
fs::path folder_of(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Temporary files being written, removed when the program is interrupted. A signal handler
// may only touch plain memory, so the paths live in fixed buffers.
struct PendingFile {
    std::atomic_flag claimed = ATOMIC_FLAG_INIT;
    volatile std::sig_atomic_t used = 0;
    char path[4096] = {};
};
std::array<PendingFile, 8> pending_files;

// How many InterruptionDeferred live, and the signal that came while one did.
std::atomic<int> deferring{0};
volatile std::sig_atomic_t deferred_signal = 0;

extern "C" void remove_pending_files_and_stop(int signal_number) {
    if (deferring.load() > 0 && deferred_signal == 0) {
        deferred_signal = signal_number;
        return;
    }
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

// Registers a temporary file for removal on interruption while it lives. It is registered
// before it is created, so that no moment exists in which it could be left behind.
class PendingRegistration {
public:
    explicit PendingRegistration(const std::string& path) {
        install_interrupt_cleanup();
        for (auto& file : pending_files) {
            if (path.size() >= sizeof file.path) break;
            if (file.claimed.test_and_set()) continue;
            std::memcpy(file.path, path.c_str(), path.size() + 1);
            file.used = 1;
            slot_ = &file;
            break;
        }
    }
    ~PendingRegistration() {
        if (!slot_) return;
        slot_->used = 0;
        slot_->claimed.clear();
    }
    PendingRegistration(const PendingRegistration&) = delete;
    PendingRegistration& operator=(const PendingRegistration&) = delete;

private:
    PendingFile* slot_ = nullptr;
};

// Holds back the interruption signals while a temporary file is created and registered.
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

// Whether the rule that the kernel applies to protected links forbids following `link`: in a
// folder that everyone may write to and that has the sticky bit (such as /tmp), only a link of
// the caller's own or of the folder's owner is followed; anyone else could have planted it.
bool planted_link(const fs::path& link) {
    struct stat link_status {}, folder_status {};
    if (::lstat(link.c_str(), &link_status) != 0 || ::stat(folder_of(link).c_str(), &folder_status) != 0) return false;
    const bool shared = (folder_status.st_mode & S_ISVTX) && (folder_status.st_mode & S_IWOTH);
    return shared && link_status.st_uid != ::geteuid() && link_status.st_uid != folder_status.st_uid;
}

// The file that writing to `output_path` replaces: a symbolic link is followed to its target,
// so that the link stays and the file it points to gets the new content.
fs::path real_target(const std::string& output_path) {
    fs::path target(output_path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(target, error)) return target;
        if (planted_link(target)) {
            throw InvalidInputError("Die Ausgabe " + quoted_name(output_path) +
                                    " ist ein Verweis, den ein anderer Benutzer in einem gemeinsamen Ordner angelegt "
                                    "hat. Er wird nicht verfolgt, und es wurde nichts gespeichert.");
        }
        const fs::path next = fs::read_symlink(target, error);
        if (error) return target;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    throw write_failure(ELOOP, output_path);
}

// Refuses what writing must not replace: a folder, device or pipe, and a write-protected file.
// Returns the status of the file that is replaced, or none when there is none yet.
std::optional<struct stat> replaced_status(const fs::path& target, const std::string& output_path) {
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
    return status;
}

// The temporary file being written: where, the mode and owner the finished file gets, and
// whether it is renamed into place or, where the folder takes no new file, copied into the
// file it replaces.
struct Temporary {
    fs::path target;
    std::optional<struct stat> replaced;
    std::string path;
    int fd = -1;
    mode_t mode = 0644;
    bool copy_over = false;
    std::unique_ptr<PendingRegistration> pending;
};

// A new, empty file in `folder`, open for writing and readable by its owner alone until it is
// finished, registered for removal on interruption from the moment it exists; its name stays
// within the file-system limit of 255 bytes however long the target's name is. Gives the mode
// the kernel chose for a new file (the umask applied), or an error number.
int create_temporary(const fs::path& folder, const fs::path& target, Temporary& temporary) {
    constexpr std::size_t NAME_LIMIT = 255;
    output_parts::TemporaryNames names(target.filename().string(), NAME_LIMIT, static_cast<std::uint64_t>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = (folder / names.next()).string();
        const SignalsHeld held;
        auto pending = std::make_unique<PendingRegistration>(path);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        struct stat created {};
        temporary.mode = ::fstat(fd, &created) == 0 ? created.st_mode & 07777 : 0644;
        // Nothing is in it yet: from now on only its owner can read what is written. Where that
        // cannot be, nothing is written into it (it may be decrypted content).
        if (::fchmod(fd, 0600) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return error;
        }
        temporary.path = path;
        temporary.fd = fd;
        temporary.pending = std::move(pending);
        return 0;
    }
    return EEXIST;
}

Temporary prepare_output(const std::string& output_path) {
    Temporary temporary;
    temporary.target = real_target(output_path);
    temporary.replaced = replaced_status(temporary.target, output_path);
    int error = create_temporary(folder_of(temporary.target), temporary.target, temporary);
    // A writable file in a folder that takes no new file: written elsewhere, then copied into it.
    if ((error == EACCES || error == EPERM) && temporary.replaced) {
        std::error_code ignored;
        temporary.copy_over = true;
        error = create_temporary(fs::temp_directory_path(ignored), temporary.target, temporary);
    }
    if (error) throw write_failure(error, output_path);
    if (temporary.replaced) temporary.mode = temporary.replaced->st_mode & 07777;
    return temporary;
}

// Copies the bytes of the file `from` into `to` from its start; returns 0 or an error number.
int copy_bytes(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    std::array<char, 1 << 16> buffer{};
    for (ssize_t got; error == 0 && (got = ::read(in, buffer.data(), buffer.size())) != 0;) {
        if (got < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t wrote = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (wrote < 0 && errno != EINTR) error = errno;
            if (wrote > 0) done += wrote;
        }
    }
    if (error == 0 && ::fsync(out) != 0) error = errno;
    if (::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    return error;
}

// The finished result into the file it replaces, keeping that file's inode, mode and owner;
// should copying fail, the old content is put back, and the message says whether it was.
void copy_over(const Temporary& temporary, const std::string& output_path) {
    Temporary backup;
    std::error_code ignored;
    if (const int error = create_temporary(fs::temp_directory_path(ignored), temporary.target, backup))
        throw write_failure(error, output_path);
    ::close(backup.fd);
    if (const int error = copy_bytes(temporary.target.string(), backup.path)) {
        ::unlink(backup.path.c_str());
        throw write_failure(error, output_path);
    }
    const int error = copy_bytes(temporary.path, temporary.target.string());
    if (error == 0) {
        ::unlink(backup.path.c_str());
        return;
    }
    const std::string reason = std::strerror(error);
    if (copy_bytes(backup.path, temporary.target.string()) == 0) {
        ::unlink(backup.path.c_str());
        throw FileWriteError("Die Datei " + quoted_name(output_path) + " konnte nicht ersetzt werden (" + reason +
                             "). Sie ist unverändert.");
    }
    backup.pending.reset();  // the old content must outlive the program
    throw FileWriteError("Die Datei " + quoted_name(output_path) + " konnte nicht ersetzt werden (" + reason +
                         "). Ihr alter Inhalt liegt unter " + backup.path + ".");
}

// Flushes the file or folder at `path` to the disk; returns 0 or an error number.
int sync_path(const char* path, int flags) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// Makes the written file durable, gives it its mode and owner and puts it in place: a power cut
// leaves the old file or the new one. A new file of a set is left to the set's sync.
void finish(const Temporary& temporary, const std::string& output_path, NewFileSync sync) {
    const bool now = sync == NewFileSync::at_once || temporary.replaced || temporary.copy_over;
    if (now) {
        if (const int error = sync_path(temporary.path.c_str(), 0)) throw write_failure(error, output_path);
    }
    if (temporary.copy_over) {
        copy_over(temporary, output_path);
        ::unlink(temporary.path.c_str());
        return;
    }
    // Owner and group stay where the process may keep them (as root, say); else they are ours.
    if (temporary.replaced) {
        const auto& old = *temporary.replaced;
        if (::chown(temporary.path.c_str(), old.st_uid, old.st_gid) != 0) {
            if (::chown(temporary.path.c_str(), static_cast<uid_t>(-1), old.st_gid) != 0) {
                // Not ours to give away: the new file belongs to whoever wrote it.
            }
        }
    }
    // Also when a library created the file anew with its own mode.
    // The rename itself needs no wait for the disk: whenever it reaches it, both names hold a
    // complete file.
    if (::chmod(temporary.path.c_str(), temporary.mode) != 0 ||
        ::rename(temporary.path.c_str(), temporary.target.c_str()) != 0)
        throw write_failure(errno, output_path);
    // The new name itself reaches the disk with its folder.
    if (sync == NewFileSync::at_once) {
        if (const int error = sync_path(folder_of(temporary.target).c_str(), O_DIRECTORY))
            throw write_failure(error, output_path);
    }
}

}  // namespace

struct ScratchFile::State {
    Temporary file;
};

ScratchFile::ScratchFile(const std::string& output_path) : state_(std::make_unique<State>()) {
    const fs::path target = real_target(output_path);
    if (const int error = create_temporary(folder_of(target), target, state_->file))
        throw write_failure(error, output_path);
    ::close(std::exchange(state_->file.fd, -1));
}

ScratchFile::~ScratchFile() {
    ::unlink(state_->file.path.c_str());
}

const std::string& ScratchFile::path() const {
    return state_->file.path;
}

void write_output_file(const std::string& output_path,
                       const std::function<void(const std::string& temporary_path)>& write,
                       const OutputCheck& check, NewFileSync sync) {
    Temporary temporary = prepare_output(output_path);
    ::close(temporary.fd);
    try {
        writing(temporary.path, output_path, [&] { write(temporary.path); });
        if (check) check(temporary.path);
        finish(temporary, output_path, sync);
    } catch (...) {
        ::unlink(temporary.path.c_str());
        throw;
    }
}

void write_output_stream(const std::string& output_path, const std::function<void(std::FILE* file)>& write,
                         const OutputCheck& check, NewFileSync sync) {
    Temporary temporary = prepare_output(output_path);
    std::FILE* file = ::fdopen(temporary.fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(temporary.fd);
        ::unlink(temporary.path.c_str());
        throw write_failure(error, output_path);
    }
    try {
        writing(temporary.path, output_path, [&] { write(file); });
        // A full disk may show only when the last buffer is flushed.
        const bool written = std::fflush(file) == 0 && !std::ferror(file);
        const int error = errno;
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (!written || !closed) throw write_failure(written ? errno : error, output_path);
        if (check) check(temporary.path);
        finish(temporary, output_path, sync);
    } catch (...) {
        if (file) std::fclose(file);
        ::unlink(temporary.path.c_str());
        throw;
    }
}

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    // One sync of the whole file system costs far less than one per file; the folder follows.
    if (error == 0 && ::syncfs(fd) != 0) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (fd >= 0) ::close(fd);
    if (error != 0) {
        throw FileWriteError("Die Dateien im Ordner " + quoted_name(folder) +
                             " konnten nicht sicher gespeichert werden: " + std::generic_category().message(error));
    }
}

InterruptionDeferred::InterruptionDeferred() {
    install_interrupt_cleanup();
    ++deferring;
}

InterruptionDeferred::~InterruptionDeferred() {
    --deferring;
}

bool InterruptionDeferred::interrupted() const {
    return deferred_signal != 0;
}

void InterruptionDeferred::end_if_interrupted() const {
    if (const int signal_number = deferred_signal) {
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
    }
}

}  // namespace ferolin
