/*
 * Writes bytes to an already existing file through a POSIX descriptor. open stores the descriptor
 * that the other calls work on, and the object holds it until close or the destructor releases it.
 */
#include "ferolin/platform/raw_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace ferolin {

RawOutput::~RawOutput() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

int RawOutput::open(const std::string& path) noexcept {
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    return descriptor_ < 0 ? errno : 0;
}

int RawOutput::write_all(const void* data, std::size_t length) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // write may take fewer bytes than offered, so the loop goes on where it stopped; a count of 0
    // becomes EIO, since repeating the call might go on forever.
    while (length > 0) {
        const ssize_t written = ::write(descriptor_, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}

int RawOutput::seek(std::int64_t offset, int whence, std::int64_t& reached) noexcept {
    const off_t position = ::lseek(descriptor_, offset, whence);
    if (position < 0) return errno;
    reached = position;
    return 0;
}

int RawOutput::close() noexcept {
    return ::close(std::exchange(descriptor_, -1)) == 0 ? 0 : errno;
}

}  // namespace ferolin
