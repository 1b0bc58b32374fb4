// How Tessaro's PNG replaces files on a shared system: what others can read meanwhile, whose
// links are followed, who owns the result, and what an interruption leaves.
#include "tessaro/output.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
// An owner other than root. Giving files to it takes root's rights.
constexpr uid_t NOBODY = 65534;

// Each test works in a folder made by the constructor and deleted by the destructor, so entries()
// counts only what the test itself has left.
class TessaroOutputTest : public ::testing::Test {
protected:
    TessaroOutputTest() : dir_(fs::temp_directory_path() / ("tessaro-output-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
        ::chmod(dir_.c_str(), 0755);
    }
    ~TessaroOutputTest() override { fs::remove_all(dir_); }
    fs::path operator/(const std::string& name) const { return dir_ / name; }
    // The iterator lists names with a leading dot too, so a hidden temporary file is counted.
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }
    static std::string bytes(const fs::path& path) {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }
    static void require_root() {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    }

    fs::path dir_;
};

TEST_F(TessaroOutputTest, NobodyButTheOwnerCanReadTheResultWhileItIsWritten) {
    // Starts at a value that cannot pass, so a callback that never ran would show. The mode is
    // read before the callback writes, so the file must already be private when its name is handed
    // over.
    mode_t while_writing = 0777;
    write_file_safely((*this / "neu.png").string(), [&](const std::string& temporary) {
        struct stat status {};
        ::stat(temporary.c_str(), &status);
        while_writing = status.st_mode & 0777;
        std::ofstream(temporary) << "new";
    });
    EXPECT_EQ(while_writing, 0600u);
    EXPECT_EQ(bytes(*this / "neu.png"), "new");
    // The mask can be read only by setting it, so the old one is put back at once. With 022, the
    // finished file must have 0644.
    const mode_t umask_now = ::umask(022);
    ::umask(umask_now);
    EXPECT_EQ(fs::status(*this / "neu.png").permissions(), fs::perms(0666 & ~umask_now));
}

TEST_F(TessaroOutputTest, ALinkPlantedInASharedFolderIsNotFollowedAndOwnersAreKept) {
    require_root();
    // A folder like /tmp: everyone may write there, and the sticky bit protects entries from other
    // users.
    const fs::path shared = *this / "tmp";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    std::ofstream(*this / "nur-root.png") << "unberührt";
    fs::create_symlink(*this / "nur-root.png", shared / "unterschrift.png");
    // lchown changes the link itself; chown would follow it and give away the target.
    ASSERT_EQ(::lchown((shared / "unterschrift.png").c_str(), NOBODY, NOBODY), 0);
    EXPECT_THROW(write_file_safely((shared / "unterschrift.png").string(), [](const std::string&) {}),
                 std::runtime_error);
    EXPECT_EQ(bytes(*this / "nur-root.png"), "unberührt");

    std::ofstream(*this / "fremd.png") << "old";
    ASSERT_EQ(::chown((*this / "fremd.png").c_str(), NOBODY, NOBODY), 0);
    write_file_safely((*this / "fremd.png").string(), [](const std::string& temporary) {
        std::ofstream(temporary) << "new";
    });
    struct stat status {};
    ::stat((*this / "fremd.png").c_str(), &status);
    // Root wrote the new content, yet the file still belongs to its former owner.
    EXPECT_EQ(status.st_uid, NOBODY);
    EXPECT_EQ(bytes(*this / "fremd.png"), "new");
}

TEST_F(TessaroOutputTest, InterruptionAndFailureLeaveNoTemporaryBehind) {
    std::ofstream(*this / "alt.png") << "old";
    // The writer's exception must come out to the caller and leave the old file as it was.
    EXPECT_THROW(write_file_safely((*this / "alt.png").string(),
                                   [](const std::string&) { throw std::runtime_error("voll"); }),
                 std::runtime_error);
    EXPECT_EQ(bytes(*this / "alt.png"), "old");
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        // The signal has to end a whole process, so each round sacrifices a child.
        const pid_t child = ::fork();
        if (child == 0) {
            write_file_safely((*this / "alt.png").string(), [signal_number](const std::string& temporary) {
                std::ofstream(temporary) << "half";
                std::raise(signal_number);
            });
            // Reached only if the signal did not end the child. _Exit skips the destructors, which
            // would delete the folder the parent still uses.
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child must die of the signal itself; cleaning up and then exiting normally would not
        // pass.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
        EXPECT_EQ(entries(), 1u) << "the hidden temporary file is gone";
        EXPECT_EQ(bytes(*this / "alt.png"), "old");
    }
}

}  // namespace
}  // namespace tessaro
