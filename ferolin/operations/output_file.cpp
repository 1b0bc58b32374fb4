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

std::string create_temporary_beside(const std::string& output_path, mode_t mode) {
    const std::filesystem::path target(output_path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw system_failure(errno, output_path);
    const int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0) {
        ::unlink(pattern.c_str());
        throw system_failure(error, output_path);
    }
    return pattern;
}

}  // namespace

void write_output_file(const std::string& output_path,
                       const std::function<void(const std::string& temporary_path)>& write) {
    const std::string temporary = create_temporary_beside(output_path, output_mode(output_path));
    try {
        write(temporary);
        if (::rename(temporary.c_str(), output_path.c_str()) != 0) throw system_failure(errno, output_path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace ferolin
