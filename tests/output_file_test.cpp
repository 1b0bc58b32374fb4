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
#include "ferolin/operations/merging.h"
#include "ferolin/operations/stamping.h"
#include "support/capabilities_override.h"
#include "support/fixtures.h"

namespace ferolin {
namespace {

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_test_pdf;

// Serves as user id and group id alike: as_nobody hands it to setgid and setuid,
// write_nobodys_file to both halves of chown.
constexpr uid_t NOBODY = 65534;

// Describes the name itself by lstat, so a symbolic link yields the link's own data and not its
// target's. When the call fails, the zeroed struct comes back, with mode 0 and inode 0.
struct stat status_of(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

// Runs `step` in a child process as the unprivileged user nobody; its exit code (0 for success).
int as_nobody(const std::function<int()>& step) {
    // The step runs on a copy of the process: whatever it changes in captured variables is lost to
    // the parent, which learns the exit code alone. Giving up root is likewise confined to the
    // child, so the test itself goes on as before.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to change first, because after setuid the process is no longer root and
        // may not choose its group. Code 90 tells this failed switch from a failure of the step.
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(90);
        int code = 91;
        try {
            code = step();
        } catch (...) {
            // An exception may not leave the child, or it would unwind into the copied test runner
            // and carry on with the tests there. _exit then skips exit handlers and the stdio
            // buffers inherited from the parent.
            code = 92;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 99 stands for a child ended by a signal, apart from 90 and 92, which are set above.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Gives each test its own folder and the means to set up files of another user. Tests that change
// owners call require_root first, since chown to a foreign user needs that right.
class OutputFileSafetyTest : public ::testing::Test {
protected:
    // With 0755 other users may enter and list the folder, but its owner alone may create names in
    // it. The test of replacing in place relies on both: nobody reaches the file and cannot put a
    // temporary one beside it.
    void SetUp() override { ::chmod(dir.path().c_str(), 0755); }
    void require_root() {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    }
    // Writes "old" into `file` and gives it to the user nobody; false when that fails.
    static bool write_nobodys_file(const fs::path& file) {
        // The unnamed stream is destroyed at the end of the statement, so the text is flushed and
        // the file closed before chown gives it away.
        std::ofstream(file) << "old";
        return ::chown(file.c_str(), NOBODY, NOBODY) == 0;
    }
    TempDir dir;
};

// Runs `write` in a child process whose files may not grow beyond 4 KiB, as on a full disk
// (the writes fail with EFBIG instead of killing the process). Returns 1 when it failed with
// the German message of an unwritten output, 0 when it claimed success.
int exit_code_on_full_disk(const std::function<void()>& write) {
    // The limit and the ignored signal are set in the child, because a lowered hard limit could
    // not be raised again by an unprivileged process and would hamper the tests that follow.
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are equal. The limit counts per file and for growth by writing, so
        // reading larger inputs still works.
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            write();
            _exit(0);
        } catch (const std::exception& error) {
            // 2 marks an exception with another message. A caller that expects 1 thus also fails
            // when the output broke off for an unrelated reason.
            _exit(std::string(error.what()).find("konnte nicht geschrieben werden") != std::string::npos ? 1 : 2);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(OutputFileSafetyTest, NobodyButTheOwnerCanReadTheResultWhileItIsWritten) {
    const fs::path secret = dir / "geheim.pdf";
    std::ofstream(secret) << "old";
    ::chmod(secret.c_str(), 0600);
    // Both start at 0777, a mode the test does not accept, so a callback that is never called
    // shows up as a failure.
    mode_t while_writing = 0777, while_streaming = 0777;
    write_output_file(secret.string(), [&](const std::string& temporary) {
        // The mode is taken inside the callback, while the temporary file exists under its own
        // name. Afterwards only the finished target could be examined.
        while_writing = status_of(temporary).st_mode & 0777;
        std::ofstream(temporary) << "new";
    });
    write_output_stream((dir / "neu.pdf").string(), [&](std::FILE* file) {
        // The stream variant passes no path, so the mode is read through the open descriptor.
        struct stat status {};
        ::fstat(::fileno(file), &status);
        while_streaming = status.st_mode & 0777;
        std::fputs("new", file);
    });
    EXPECT_EQ(while_writing, 0600u);
    EXPECT_EQ(while_streaming, 0600u) << "also for a new file, until it is finished";
    EXPECT_EQ(status_of(secret).st_mode & 0777, 0600u);
    EXPECT_EQ(read_bytes(secret), "new");
    // umask can be read only by setting it, hence the second call that puts the old value back at
    // once. With a mask of 022 the new file is expected to have 0666 & ~022 = 0644.
    const mode_t umask_now = ::umask(022);
    ::umask(umask_now);
    EXPECT_EQ(status_of(dir / "neu.pdf").st_mode & 0777, 0666u & ~umask_now) << "the usual mode once finished";
}

TEST_F(OutputFileSafetyTest, ALinkPlantedInASharedFolderIsNotFollowed) {
    require_root();
    const fs::path shared = dir / "tmp";
    // Mode 01777 is that of /tmp: everybody may create names, and the sticky bit keeps users from
    // removing those of others.
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const fs::path precious = dir / "nur-root.txt";
    std::ofstream(precious) << "unberührt";
    // The first argument is the target and the second the new link: ausgabe.pdf leads to the file
    // outside the shared folder.
    fs::create_symlink(precious, shared / "ausgabe.pdf");
    // lchown changes the owner of the link itself, whereas chown would follow it and give
    // nur-root.txt away.
    ASSERT_EQ(::lchown((shared / "ausgabe.pdf").c_str(), NOBODY, NOBODY), 0);
    // The writer does nothing here, so the message has to come from write_output_file and its look
    // at the link's owner.
    const std::string message = test_support::failure_of(
        [&] { write_output_file((shared / "ausgabe.pdf").string(), [](const std::string&) {}); });
    EXPECT_EQ(message,
              "Die Ausgabe „ausgabe.pdf“ ist ein Verweis, den ein anderer Benutzer in einem gemeinsamen Ordner "
              "angelegt hat. Er wird nicht verfolgt, und es wurde nichts gespeichert.");
    EXPECT_EQ(read_bytes(precious), "unberührt");
    // One's own link there is followed as before.
    ASSERT_EQ(::lchown((shared / "ausgabe.pdf").c_str(), 0, 0), 0);
    // Now link and process have the same owner, and the output lands in the target the link names,
    // although the folder is still shared.
    write_output_file((shared / "ausgabe.pdf").string(), [](const std::string& temporary) {
        std::ofstream(temporary) << "neu";
    });
    EXPECT_EQ(read_bytes(precious), "neu");
}

TEST_F(OutputFileSafetyTest, AReplacedFileKeepsItsOwnerAndGroup) {
    require_root();
    const fs::path theirs = dir / "fremd.pdf";
    ASSERT_TRUE(write_nobodys_file(theirs));
    // The process is root, so a freshly created temporary file would belong to root. The target
    // keeps its owner only if write_output_file hands the ownership on.
    write_output_file(theirs.string(), [](const std::string& temporary) { std::ofstream(temporary) << "new"; });
    EXPECT_EQ(status_of(theirs).st_uid, NOBODY);
    EXPECT_EQ(status_of(theirs).st_gid, NOBODY);
    EXPECT_EQ(read_bytes(theirs), "new");
}

TEST_F(OutputFileSafetyTest, AWritableFileInAFolderThatTakesNoNewFileIsReplacedInPlace) {
    require_root();
    const fs::path file = dir / "formular.pdf";
    ASSERT_TRUE(write_nobodys_file(file));
    // The inode number identifies the file beyond its name: renaming a temporary file over it
    // would bring a new number, writing into it keeps the old one.
    const ino_t inode = status_of(file).st_ino;
    // As nobody, the file can be written because it belongs to that user, while the root-owned
    // folder refuses a new entry. A temporary file beside the target is therefore impossible.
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
        // The test does not ignore SIGXFSZ itself, unlike exit_code_on_full_disk. By default that
        // signal kills the process, so this call stands before the limit is set, and the check of
        // WIFEXITED below shows whether the child outlived the write.
        prepare_process();
        const rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        try {
            write_output_stream((dir / "ziel.pdf").string(), [](std::FILE* file) {
                // 1 << 16 is 65536 bytes, sixteen times the limit. The writer ignores the result
                // of fwrite, so the error has to be noticed by write_output_stream. Exit code 3
                // means a wrong message, 4 a claimed success.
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
    // The child worked on the same folder, so its effect on the old file and any leftover are
    // visible here in the parent.
    EXPECT_EQ(read_bytes(dir / "ziel.pdf"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(OutputFileTest, FailingWriterLeavesTargetAndNoTemporary) {
    TempDir dir;
    std::ofstream(dir / "ziel.pdf") << "old";
    EXPECT_THROW(write_output_file((dir / "ziel.pdf").string(),
                                   [](const std::string& temporary) {
                                       // The half-written text is already closed and on its way to
                                       // the file when the exception comes, so there is a real
                                       // temporary file to remove.
                                       std::ofstream(temporary) << "half";
                                       throw std::runtime_error("disk full");
                                   }),
                 std::runtime_error);
    EXPECT_EQ(read_bytes(dir / "ziel.pdf"), "old");
    // Comparing the whole listing, not just looking for the target, is what reveals a forgotten
    // temporary file under whatever name.
    EXPECT_EQ(dir.file_names(), std::vector<std::string>{"ziel.pdf"});
}

TEST(OutputFileTest, FailingStreamWriterLeavesTargetAndNoTemporary) {
    TempDir dir;
    std::ofstream(dir / "ziel.pdf") << "old";
    EXPECT_THROW(write_output_stream((dir / "ziel.pdf").string(),
                                     [](std::FILE* file) {
                                         std::fputs("half", file);
                                         throw std::runtime_error("disk full");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(read_bytes(dir / "ziel.pdf"), "old");
    EXPECT_EQ(dir.file_names(), std::vector<std::string>{"ziel.pdf"});
    // A later write to the same target succeeds, so the failure before it has left nothing that
    // stands in the way.
    write_output_stream((dir / "ziel.pdf").string(), [](std::FILE* file) { std::fputs("new", file); });
    EXPECT_EQ(read_bytes(dir / "ziel.pdf"), "new");
}

TEST(OutputFileTest, AFullDiskAtFlushOrCloseKeepsTheOldFile) {
    TempDir dir;
    // The input is made in the parent, where no limit applies. Only the writers themselves run
    // under the 4 KiB limit.
    write_test_pdf(dir / "gross.pdf", {.pages = 60});
    const std::string target = (dir / "ziel.pdf").string();
    std::vector<std::pair<const char*, std::function<void()>>> writers = {
        // Everything fits the stream's buffer: only the flush at closing fails.
        {"stream",
         [&] {
             write_output_stream(target, [](std::FILE* file) {
                 // The two texts make 6000 bytes, past the limit of 4096, while either alone would
                 // fit. The writer sees no error and returns normally.
                 std::fputs(std::string(3000, 'x').c_str(), file);
                 std::fputs(std::string(3000, 'y').c_str(), file);
             });
         }},
        {"merge", [&] { merge_pdfs({(dir / "gross.pdf").string(), (dir / "gross.pdf").string()}, target); }},
    };
#ifdef FEROLIN_WITH_MUPDF
    test_support::set_mupdf_available(true);
    writers.emplace_back("MuPDF", [&] { add_page_numbers((dir / "gross.pdf").string(), target); });
#endif
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        // Renewed before each writer, so that a target damaged by one does not count against the
        // next.
        std::ofstream(target) << "old";
        EXPECT_EQ(exit_code_on_full_disk(write), 1);
        EXPECT_EQ(read_bytes(target), "old");
        EXPECT_EQ(dir.file_names(), (std::vector<std::string>{"gross.pdf", "ziel.pdf"}));
    }
}

TEST(OutputFileTest, NewFilesGetUsualModeAndReplacedFilesKeepTheirs) {
    TempDir dir;
    namespace fs = std::filesystem;
    const auto write_text = [](const std::string& temporary) { std::ofstream(temporary) << "new"; };
    // The mask is fixed for this test, so the new file's mode is 0666 & ~022 = 0644 in any
    // environment. It belongs to the whole process and is restored below.
    const mode_t mask = ::umask(022);
    write_output_file((dir / "neu.pdf").string(), write_text);
    EXPECT_EQ(fs::status(dir / "neu.pdf").permissions(), fs::perms(0644));
    std::ofstream(dir / "alt.pdf") << "old";
    // 0640 differs from the 0644 a new file gets here, so a mode that was not carried over would
    // be noticed.
    fs::permissions(dir / "alt.pdf", fs::perms(0640));
    write_output_file((dir / "alt.pdf").string(), write_text);
    ::umask(mask);
    EXPECT_EQ(fs::status(dir / "alt.pdf").permissions(), fs::perms(0640));
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "new");
}

TEST(OutputFileTest, RefusesWhatItMustNotReplace) {
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directory(dir / "ordner.pdf");
    // Opening a pipe for writing waits until somebody reads from it. The refusal must therefore
    // come before such an open, or the test would hang.
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0644), 0);
    std::ofstream(dir / "fest.pdf") << "old";
    // Root may write despite these mode bits, so when the tests run as root the refusal cannot
    // come from a failed open.
    fs::permissions(dir / "fest.pdf", fs::perms(0444));
    // The expected texts are compared as beginnings, so a message may go on after them.
    const std::pair<std::string, std::string> refused[] = {
        {(dir / "ordner.pdf").string(), "Die Ausgabe „ordner.pdf“ ist keine gewöhnliche Datei"},
        {(dir / "pipe.pdf").string(), "Die Ausgabe „pipe.pdf“ ist keine gewöhnliche Datei"},
        {"/dev/null", "Die Ausgabe „null“ ist keine gewöhnliche Datei"},
        {(dir / "fest.pdf").string(), "Die Datei „fest.pdf“ ist schreibgeschützt und wird nicht ersetzt."},
    };
    for (const auto& [target, message] : refused) {
        SCOPED_TRACE(target);
        bool written = false;
        try {
            write_output_file(target, [&](const std::string&) { written = true; });
            // Records the failure without leaving the loop, so the remaining targets are still
            // checked.
            ADD_FAILURE() << "replaced";
        } catch (const InvalidInputError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
        }
        EXPECT_FALSE(written) << "refused before anything is written";
    }
    // The kinds are checked after all attempts: a rename could have put an ordinary file in the
    // place of the pipe or the device.
    EXPECT_TRUE(fs::is_directory(dir / "ordner.pdf"));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.pdf"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(read_bytes(dir / "fest.pdf"), "old");
}

TEST(OutputFileTest, LinksAreWrittenThroughAndModesKeptWhenTheWriterRecreatesTheFile) {
    TempDir dir;
    namespace fs = std::filesystem;
    std::ofstream(dir / "echt.pdf") << "old";
    fs::permissions(dir / "echt.pdf", fs::perms(0600));
    // The relative target is resolved from the folder of the link, not from the working directory
    // of the test.
    fs::create_symlink("echt.pdf", dir / "verweis.pdf");
    // Like MuPDF, the writer removes the temporary file and creates it anew with its own mode.
    write_output_file((dir / "verweis.pdf").string(), [](const std::string& temporary) {
        fs::remove(temporary);
        std::ofstream(temporary) << "new";
        // The writer leaves 0644 behind, yet 0600 is expected below. The mode of the old file must
        // thus be applied after the writer has returned, not just when the temporary file is
        // created.
        fs::permissions(temporary, fs::perms(0644));
    });
    EXPECT_TRUE(fs::is_symlink(dir / "verweis.pdf")) << "the link stays";
    EXPECT_EQ(read_bytes(dir / "echt.pdf"), "new");
    EXPECT_EQ(fs::status(dir / "echt.pdf").permissions(), fs::perms(0600)) << "a private file stays private";
}

TEST(OutputFileTest, LongNamesAndInterruptionLeaveNoTemporaryBehind) {
    TempDir dir;
    std::string long_name;
    // Each ä takes two bytes in UTF-8, so 122 of them make 244, and the ending brings 248. Under
    // the usual limit of 255 bytes per name, 7 are left for anything added.
    for (int i = 0; i < 122; ++i) long_name += "ä";
    long_name += ".pdf";  // 248 bytes: the usual temporary name would not fit
    write_output_stream((dir / long_name).string(), [](std::FILE* file) { std::fputs("new", file); });
    EXPECT_EQ(read_bytes(dir / long_name), "new");

    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        const pid_t child = ::fork();
        if (child == 0) {
            write_output_stream((dir / "abbruch.pdf").string(), [signal_number](std::FILE* file) {
                std::fputs("half", file);
                // Brings the text into the temporary file before the signal, so the interruption
                // meets a file with content.
                std::fflush(file);
                std::raise(signal_number);
            });
            // Reached only if the signal did not end the child. The normal exit then fails the
            // WIFSIGNALED check below.
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child has to die from the very signal it received, even after tidying up, so that
        // whoever started it can recognise the interruption.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
        EXPECT_EQ(dir.file_names(), std::vector<std::string>{long_name}) << "the hidden temporary file is gone";
    }
}

TEST(OutputFileTest, UnwritableFolderFailsNamingTheOutput) {
    // No folder can be created under /proc, not even by root, so the failure does not depend on
    // who runs the tests. The message names the file without its path and ends with the system's
    // reason.
    EXPECT_EQ(test_support::failure_of([] { write_output_file("/proc/nicht-da/x.pdf", [](const std::string&) {}); }),
              "Die Datei „x.pdf“ konnte nicht geschrieben werden: No such file or directory");
}

}  // namespace
}  // namespace ferolin
