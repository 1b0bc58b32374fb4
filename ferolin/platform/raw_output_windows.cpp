/*
 * Writes bytes to an already existing file through a descriptor of the Microsoft C runtime, with
 * the name turned from UTF-8 into UTF-16 first. The descriptor is -1 while no file is open, which
 * also keeps the destructor from closing it twice.
 */
#include "ferolin/platform/raw_output.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "ferolin/platform/windows_text.h"

namespace ferolin {

RawOutput::~RawOutput() {
    if (descriptor_ >= 0) ::_close(descriptor_);
}

int RawOutput::open(const std::string& path) noexcept {
    try {
        descriptor_ = ::_wopen(wide_path(path).c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY | _O_NOINHERIT);
    } catch (...) {
        // An exception leaving a noexcept function would end the program, so a failed conversion
        // of the name becomes an error number.
        return ENOMEM;
    }
    return descriptor_ < 0 ? errno : 0;
}

int RawOutput::write_all(const void* data, std::size_t length) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        // _write returns its count as an int, so one call gets at most 1 GiB.
        const auto chunk = static_cast<unsigned int>(std::min<std::size_t>(length, 1u << 30));
        const int written = ::_write(descriptor_, bytes, chunk);
        if (written < 0) return errno;
        if (written == 0) return EIO;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}

int RawOutput::seek(std::int64_t offset, int whence, std::int64_t& reached) noexcept {
    const __int64 position = ::_lseeki64(descriptor_, offset, whence);
    if (position < 0) return errno;
    reached = position;
    return 0;
}

int RawOutput::close() noexcept {
    return ::_close(std::exchange(descriptor_, -1)) == 0 ? 0 : errno;
}

}  // namespace ferolin
