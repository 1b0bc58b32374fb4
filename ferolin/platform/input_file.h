// A file opened for reading at any offset, without a shared file position: several readers
// (threads, or the objects of one document) may read it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ferolin {

class InputFile {
public:
    // Opens `path` (UTF-8); throws std::system_error when it cannot.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::int64_t size() const { return size_; }
    // Reads up to `length` bytes from `offset`; returns how many, 0 at the end of the file.
    // Throws std::system_error naming the file.
    std::size_t read_at(std::int64_t offset, char* buffer, std::size_t length) const;
    // The same for callers that cannot take an exception (a library's callbacks): how many bytes
    // were read, or -1 when the system refused.
    std::int64_t read_at_most(std::int64_t offset, char* buffer, std::size_t length) const noexcept;

private:
    std::string path_;
    std::intptr_t handle_;  // a file descriptor, or a Windows handle
    std::int64_t size_ = 0;
};

}  // namespace ferolin
