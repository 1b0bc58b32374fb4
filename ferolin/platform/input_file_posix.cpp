/*
 * Keeps one descriptor open from constructor to destructor and reads with pread, which takes the
 * offset as an argument and leaves the file position alone. read_at turns the -1 of read_at_most
 * into an exception.
 */
#include "ferolin/platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace ferolin {

InputFile::InputFile(const std::string& path) : path_(path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        // Saved first, as close may change errno. The destructor does not run when a constructor
        // throws, so the descriptor is closed here.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        throw std::system_error(error, std::generic_category(), path);
    }
    handle_ = fd;
    size_ = status.st_size;
}

InputFile::~InputFile() {
    ::close(static_cast<int>(handle_));
}

std::int64_t InputFile::read_at_most(std::int64_t offset, char* buffer, std::size_t length) const noexcept {
    ssize_t got;
    do {
        // A signal can interrupt the call before any byte is read; it is then repeated.
        got = ::pread(static_cast<int>(handle_), buffer, length, offset);
    } while (got < 0 && errno == EINTR);
    return got;
}

std::size_t InputFile::read_at(std::int64_t offset, char* buffer, std::size_t length) const {
    const std::int64_t got = read_at_most(offset, buffer, length);
    if (got < 0) throw std::system_error(errno, std::generic_category(), path_);
    return static_cast<std::size_t>(got);
}

}  // namespace ferolin
