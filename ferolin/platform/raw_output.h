// An existing file opened by its UTF-8 name and written from its start, for libraries that
// hand over bytes through callbacks and cannot take an exception. No call throws; each returns
// 0 or the C library's error number (errno), as a full disk gives ENOSPC on both systems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ferolin {

class RawOutput {
public:
    RawOutput() = default;
    ~RawOutput();
    RawOutput(const RawOutput&) = delete;
    RawOutput& operator=(const RawOutput&) = delete;

    // Opens `path` for writing and empties it.
    int open(const std::string& path) noexcept;
    int write_all(const void* data, std::size_t length) noexcept;
    // Moves to `offset` from SEEK_SET, SEEK_CUR or SEEK_END; `reached` is the new position.
    int seek(std::int64_t offset, int whence, std::int64_t& reached) noexcept;
    // Closes the file; reports what the system noticed late.
    int close() noexcept;
    bool is_open() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

}  // namespace ferolin
