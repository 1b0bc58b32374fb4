// A qpdf input that reads a file at its offsets through a 64 KiB buffer of its own: qpdf's own
// file input moves the file position with lseek for every object it reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <qpdf/InputSource.hh>

#include "ferolin/platform/input_file.h"

namespace ferolin {

class PreadInputSource : public InputSource {
public:
    // Opens `path` for reading; throws std::system_error when it cannot.
    explicit PreadInputSource(const std::string& path);
    ~PreadInputSource() override;
    PreadInputSource(const PreadInputSource&) = delete;
    PreadInputSource& operator=(const PreadInputSource&) = delete;

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override;
    qpdf_offset_t tell() override;
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override;
    size_t read(char* buffer, size_t length) override;
    void unreadCh(char ch) override;

private:
    // Fills the buffer from `offset`; false at the end of the file.
    bool fill(qpdf_offset_t offset);

    std::string name_;
    InputFile file_;
    qpdf_offset_t position_ = 0;
    std::vector<char> buffer_;
    qpdf_offset_t buffer_start_ = 0;
    qpdf_offset_t buffer_length_ = 0;
};

}  // namespace ferolin
