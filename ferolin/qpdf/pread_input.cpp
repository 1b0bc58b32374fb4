#include "ferolin/qpdf/pread_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace ferolin {
namespace {

constexpr qpdf_offset_t BUFFER_SIZE = 64 * 1024;

}  // namespace

PreadInputSource::PreadInputSource(const std::string& path) : name_(path), file_(path), buffer_(BUFFER_SIZE) {}

PreadInputSource::~PreadInputSource() = default;

std::string const& PreadInputSource::getName() const {
    return name_;
}

qpdf_offset_t PreadInputSource::tell() {
    return position_;
}

void PreadInputSource::seek(qpdf_offset_t offset, int whence) {
    const qpdf_offset_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : file_.size();
    if (base + offset < 0) throw std::system_error(EINVAL, std::generic_category(), name_ + ": seek before start");
    position_ = base + offset;
}

void PreadInputSource::rewind() {
    position_ = 0;
}

void PreadInputSource::unreadCh(char) {
    if (position_ > 0) --position_;
}

bool PreadInputSource::fill(qpdf_offset_t offset) {
    const std::size_t got = file_.read_at(offset, buffer_.data(), buffer_.size());
    buffer_start_ = offset;
    buffer_length_ = static_cast<qpdf_offset_t>(got);
    return got > 0;
}

size_t PreadInputSource::read(char* buffer, size_t length) {
    last_offset = position_;
    size_t done = 0;
    while (done < length) {
        const bool buffered = position_ >= buffer_start_ && position_ < buffer_start_ + buffer_length_;
        if (!buffered && !fill(position_)) break;
        const qpdf_offset_t available = buffer_start_ + buffer_length_ - position_;
        const size_t take = std::min<size_t>(length - done, static_cast<size_t>(available));
        std::memcpy(buffer + done, buffer_.data() + (position_ - buffer_start_), take);
        done += take;
        position_ += static_cast<qpdf_offset_t>(take);
    }
    return done;
}

qpdf_offset_t PreadInputSource::findAndSkipNextEOL() {
    // As qpdf's own inputs do: the offset of the next CR or LF, leaving the position after the
    // run of CR and LF that starts there (or at the end of the file).
    char ch;
    while (read(&ch, 1) == 1) {
        if (ch != '\r' && ch != '\n') continue;
        const qpdf_offset_t result = position_ - 1;
        while (read(&ch, 1) == 1) {
            if (ch != '\r' && ch != '\n') {
                unreadCh(ch);
                break;
            }
        }
        return result;
    }
    return position_;
}

}  // namespace ferolin
