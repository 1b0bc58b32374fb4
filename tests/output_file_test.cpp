// How outputs replace files on a shared system: what others can read meanwhile, whose links are
// followed, who owns the result, and what happens under a file-size limit or in a folder that
// takes no new file.
#include "ferolin/platform/process.h"
#include "ferolin/platform/output_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ferolin/operations/conventions.h"
#include "support/fixtures.h"

namespace ferolin {
namespace {

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::TempDir;

constexpr uid_t NOBODY = 65534;

struct stat status_of(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

// Runs `step` in a child process as the unprivileged user nobody; its exit code (0 for success).
int as_nobody(const std::function<int()>& step) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(90);
        int code = 91;
        try {
            code = step();
        } catch (...) {
            code = 92;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

class OutputFileSafetyTest : public ::testing::Test {
protected:
    void SetUp() override { ::chmod(dir.path().c_str(), 0755); }
    void require_root() {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    }
    // Writes "old" into `file` and gives it to the user nobody; false when that fails.
    static bool write_nobodys_file(const fs::path& file) {
        std::ofstream(file) << "old";
        return ::chown(file.c_str(), NOBODY, NOBODY) == 0;
    }
    TempDir dir;
};

TEST_F(OutputFileSafetyTest, NobodyButTheOwnerCanReadTheResultWhileItIsWritten) {
    const fs::path secret = dir / "geheim.pdf";
    std::ofstream(secret) << "old";
    ::chmod(secret.c_str(), 0600);
    mode_t while_writing = 0777, while_streaming = 0777;
    write_output_file(secret.string(), [&](const std::string& temporary) {
        while_writing = status_of(temporary).st_mode & 0777;
        std::ofstream(temporary) << "new";
    });
    write_output_stream((dir / "neu.pdf").string(), [&](std::FILE* file) {
        struct stat status {};
        ::fstat(::fileno(file), &status);
        while_streaming = status.st_mode & 0777;
        std::fputs("new", file);
    });
    EXPECT_EQ(while_writing, 0600u);
    EXPECT_EQ(while_streaming, 0600u) << "also for a new file, until it is finished";
    EXPECT_EQ(status_of(secret).st_mode & 0777, 0600u);
    EXPECT_EQ(read_bytes(secret), "new");
    const mode_t umask_now = ::umask(022);
    ::umask(umask_now);
    EXPECT_EQ(status_of(dir / "neu.pdf").st_mode & 0777, 0666u & ~umask_now) << "the usual mode once finished";
}

TEST_F(OutputFileSafetyTest, ALinkPlantedInASharedFolderIsNotFollowed) {
    require_root();
    const fs::path shared = dir / "tmp";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const fs::path precious = dir / "nur-root.txt";
    std::ofstream(precious) << "unberührt";
    fs::create_symlink(precious, shared / "ausgabe.pdf");
    ASSERT_EQ(::lchown((shared / "ausgabe.pdf").c_str(), NOBODY, NOBODY), 0);
    const std::string message = test_support::failure_of(
        [&] { write_output_file((shared / "ausgabe.pdf").string(), [](const std::string&) {}); });
    EXPECT_EQ(message,
              "Die Ausgabe „ausgabe.pdf“ ist ein Verweis, den ein anderer Benutzer in einem gemeinsamen Ordner "
              "angelegt hat. Er wird nicht verfolgt, und es wurde nichts gespeichert.");
    EXPECT_EQ(read_bytes(precious), "unberührt");
    // One's own link there is followed as before.
    ASSERT_EQ(::lchown((shared / "ausgabe.pdf").c_str(), 0, 0), 0);
    write_output_file((shared / "ausgabe.pdf").string(), [](const std::string& temporary) {
        std::ofstream(temporary) << "neu";
    });
    EXPECT_EQ(read_bytes(precious), "neu");
}

TEST_F(OutputFileSafetyTest, AReplacedFileKeepsItsOwnerAndGroup) {
    require_root();
    const fs::path theirs = dir / "fremd.pdf";
    ASSERT_TRUE(write_nobodys_file(theirs));
    write_output_file(theirs.string(), [](const std::string& temporary) { std::ofstream(temporary) << "new"; });
    EXPECT_EQ(status_of(theirs).st_uid, NOBODY);
    EXPECT_EQ(status_of(theirs).st_gid, NOBODY);
    EXPECT_EQ(read_bytes(theirs), "new");
}

TEST_F(OutputFileSafetyTest, AWritableFileInAFolderThatTakesNoNewFileIsReplacedInPlace) {
    require_root();
    const fs::path file = dir / "formular.pdf";
    ASSERT_TRUE(write_nobodys_file(file));
    const ino_t inode = status_of(file).st_ino;
    const int code = as_nobody([&] {
        write_output_stream(file.string(), [](std::FILE* out) { std::fputs("new content", out); });
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_bytes(file), "new content");
    EXPECT_EQ(status_of(file).st_ino, inode);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "nothing else left";
}

TEST_F(OutputFileSafetyTest, AFileSizeLimitIsAWriteErrorAndLeavesNoTemporary) {
    std::ofstream(dir / "ziel.pdf") << "old";
    const pid_t child = ::fork();
    if (child == 0) {
        prepare_process();
        const rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        try {
            write_output_stream((dir / "ziel.pdf").string(), [](std::FILE* file) {
                const std::string block(1 << 16, 'x');
                std::fwrite(block.data(), 1, block.size(), file);
            });
        } catch (const std::exception& error) {
            ::_exit(std::string(error.what()).rfind("Die Datei „ziel.pdf“ konnte nicht geschrieben werden", 0) == 0 ? 0 : 3);
        }
        ::_exit(4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_bytes(dir / "ziel.pdf"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace ferolin
