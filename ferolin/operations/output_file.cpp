#include "ferolin/operations/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace ferolin {
namespace {

std::system_error system_failure(int error, const std::string& path) {
    return std::system_error(error, std::generic_category(), "Kann nicht schreiben: " + path);
}

// Mode for the finished file: that of the file it replaces, else what a plain create gives.
mode_t output_mode(const std::string& output_path) {
    struct stat existing {};
    if (::stat(output_path.c_str(), &existing) == 0) return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A new, empty file beside the target with the finished file's mode; returns its path and
// the descriptor, open for writing.
std::pair<std::string, int> create_temporary_beside(const std::string& output_path) {
    const std::filesystem::path target(output_path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw system_failure(errno, output_path);
    if (::fchmod(fd, output_mode(output_path)) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        throw system_failure(error, output_path);
    }
    return {pattern, fd};
}

void move_into_place(const std::string& temporary, const std::string& output_path) {
    if (::rename(temporary.c_str(), output_path.c_str()) != 0) throw system_failure(errno, output_path);
}

}  // namespace

void write_output_file(const std::string& output_path,
                       const std::function<void(const std::string& temporary_path)>& write) {
    const auto [temporary, fd] = create_temporary_beside(output_path);
    ::close(fd);
    try {
        write(temporary);
        move_into_place(temporary, output_path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

void write_output_stream(const std::string& output_path, const std::function<void(std::FILE* file)>& write) {
    const auto [temporary, fd] = create_temporary_beside(output_path);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        throw system_failure(error, output_path);
    }
    try {
        write(file);
        // A full disk may show only when the last buffer is flushed.
        const bool written = std::fflush(file) == 0 && !std::ferror(file);
        const int error = errno;
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (!written || !closed) throw system_failure(written ? errno : error, output_path);
        move_into_place(temporary, output_path);
    } catch (...) {
        if (file) std::fclose(file);
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace ferolin
