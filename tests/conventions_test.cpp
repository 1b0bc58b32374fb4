#include "ferolin/operations/merging.h"
#include "ferolin/operations/conventions.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "ferolin/platform/output_file.h"
#include "ferolin/operations/stamping.h"
#include "support/fixtures.h"

namespace ferolin {
namespace {

using test_support::labels;
using test_support::page_labels;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::TestPdf;
using test_support::write_test_pdf;

std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class MergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_test_pdf(dir / "A.pdf", {.pages = 2, .label_prefix = "A"});
        write_test_pdf(dir / "B.pdf", {.pages = 3, .label_prefix = "B"});
        write_test_pdf(dir / "C.pdf", {.pages = 1, .label_prefix = "C"});
        write_test_pdf(dir / "Geheim.pdf", {.pages = 1, .label_prefix = "G", .user_password = "x"});
        write_test_pdf(dir / "Owner.pdf", {.pages = 1, .label_prefix = "O", .owner_password = "y"});
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
};

TEST_F(MergeTest, KeepsListOrderAcrossInputs) {
    merge_pdfs({path("B.pdf"), path("A.pdf"), path("C.pdf")}, path("out.pdf"));
    EXPECT_EQ(page_labels(dir / "out.pdf"), concat({labels("B", 1, 3), labels("A", 1, 2), {"C1"}}));
}

TEST_F(MergeTest, SameInputTwiceGivesItsPagesTwice) {
    merge_pdfs({path("A.pdf"), path("A.pdf")}, path("out.pdf"));
    EXPECT_EQ(page_labels(dir / "out.pdf"), concat({labels("A", 1, 2), labels("A", 1, 2)}));
}

TEST_F(MergeTest, OutputMayBeAnInput) {
    merge_pdfs({path("A.pdf"), path("B.pdf")}, path("A.pdf"));
    EXPECT_EQ(page_labels(dir / "A.pdf"), concat({labels("A", 1, 2), labels("B", 1, 3)}));
    EXPECT_EQ(dir.file_names().size(), 5u) << "no temporary file may be left behind";
}

TEST_F(MergeTest, RefusesProtectedInputNamingItAndWritesNothing) {
    try {
        merge_pdfs({path("A.pdf"), path("Geheim.pdf"), path("C.pdf")}, path("new.pdf"));
        FAIL() << "no ProtectedFileError";
    } catch (const ProtectedFileError& error) {
        EXPECT_EQ(std::string(error.what()), "Datei ist passwortgeschützt: Geheim.pdf");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "new.pdf"));
    // A file that opens without a password is merged like any other.
    merge_pdfs({path("A.pdf"), path("Owner.pdf")}, path("new.pdf"));
    EXPECT_EQ(page_labels(dir / "new.pdf"), concat({labels("A", 1, 2), {"O1"}}));
    std::filesystem::remove(dir / "new.pdf");
    const std::string before = read_bytes(dir / "C.pdf");
    EXPECT_THROW(merge_pdfs({path("A.pdf"), path("Geheim.pdf")}, path("C.pdf")), ProtectedFileError);
    EXPECT_EQ(read_bytes(dir / "C.pdf"), before);
    EXPECT_EQ(dir.file_names().size(), 5u);
}

TEST_F(MergeTest, BrokenOrMissingInputPassesLibraryFailureThroughAndKeepsOutput) {
    std::ofstream(dir / "kaputt.pdf") << "%PDF-1.4\nnot really a pdf";
    std::ofstream(dir / "out.pdf") << "old";
    for (const std::string name : {"kaputt.pdf", "fehlt.pdf"}) {
        SCOPED_TRACE(name);
        EXPECT_ANY_THROW(merge_pdfs({path("A.pdf"), path(name)}, path("out.pdf")));
        EXPECT_EQ(read_bytes(dir / "out.pdf"), "old");
    }
}

TEST(OutputFileTest, FailingWriterLeavesTargetAndNoTemporary) {
    TempDir dir;
    std::ofstream(dir / "ziel.pdf") << "old";
    EXPECT_THROW(write_output_file((dir / "ziel.pdf").string(),
                                   [](const std::string& temporary) {
                                       std::ofstream(temporary) << "half";
                                       throw std::runtime_error("disk full");
                                   }),
                 std::runtime_error);
    EXPECT_EQ(read_bytes(dir / "ziel.pdf"), "old");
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
    write_output_stream((dir / "ziel.pdf").string(), [](std::FILE* file) { std::fputs("new", file); });
    EXPECT_EQ(read_bytes(dir / "ziel.pdf"), "new");
}

// Runs `write` in a child process whose files may not grow beyond 4 KiB, as on a full disk
// (the writes fail with EFBIG instead of killing the process). Returns 1 when it failed with
// the German message of an unwritten output, 0 when it claimed success.
int exit_code_on_full_disk(const std::function<void()>& write) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            write();
            _exit(0);
        } catch (const std::exception& error) {
            _exit(std::string(error.what()).find("konnte nicht geschrieben werden") != std::string::npos ? 1 : 2);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OutputFileTest, AFullDiskAtFlushOrCloseKeepsTheOldFile) {
    TempDir dir;
    write_test_pdf(dir / "gross.pdf", {.pages = 60});
    const std::string target = (dir / "ziel.pdf").string();
    std::vector<std::pair<const char*, std::function<void()>>> writers = {
        // Everything fits the stream's buffer: only the flush at closing fails.
        {"stream",
         [&] {
             write_output_stream(target, [](std::FILE* file) {
                 std::fputs(std::string(3000, 'x').c_str(), file);
                 std::fputs(std::string(3000, 'y').c_str(), file);
             });
         }},
        {"merge", [&] { merge_pdfs({(dir / "gross.pdf").string(), (dir / "gross.pdf").string()}, target); }},
    };
#ifdef FEROLIN_WITH_MUPDF
    HAVE_MUPDF = true;
    writers.emplace_back("MuPDF", [&] { add_page_numbers((dir / "gross.pdf").string(), target); });
#endif
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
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
    const mode_t mask = ::umask(022);
    write_output_file((dir / "neu.pdf").string(), write_text);
    EXPECT_EQ(fs::status(dir / "neu.pdf").permissions(), fs::perms(0644));
    std::ofstream(dir / "alt.pdf") << "old";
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
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0644), 0);
    std::ofstream(dir / "fest.pdf") << "old";
    fs::permissions(dir / "fest.pdf", fs::perms(0444));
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
            ADD_FAILURE() << "replaced";
        } catch (const InvalidInputError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
        }
        EXPECT_FALSE(written) << "refused before anything is written";
    }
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
    fs::create_symlink("echt.pdf", dir / "verweis.pdf");
    // Like MuPDF, the writer removes the temporary file and creates it anew with its own mode.
    write_output_file((dir / "verweis.pdf").string(), [](const std::string& temporary) {
        fs::remove(temporary);
        std::ofstream(temporary) << "new";
        fs::permissions(temporary, fs::perms(0644));
    });
    EXPECT_TRUE(fs::is_symlink(dir / "verweis.pdf")) << "the link stays";
    EXPECT_EQ(read_bytes(dir / "echt.pdf"), "new");
    EXPECT_EQ(fs::status(dir / "echt.pdf").permissions(), fs::perms(0600)) << "a private file stays private";
}

TEST(OutputFileTest, LongNamesAndInterruptionLeaveNoTemporaryBehind) {
    TempDir dir;
    std::string long_name;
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
                std::fflush(file);
                std::raise(signal_number);
            });
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
        EXPECT_EQ(dir.file_names(), std::vector<std::string>{long_name}) << "the hidden temporary file is gone";
    }
}

TEST(InputTest, WhatIsNotARegularFileIsRefusedAtOnce) {
    TempDir dir;
    write_test_pdf(dir / "A.pdf", {.pages = 1});
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "ordner.pdf");
    for (const std::string& input : {(dir / "pipe.pdf").string(), (dir / "ordner.pdf").string(), std::string("/dev/zero")}) {
        SCOPED_TRACE(input);
        try {
            merge_pdfs({(dir / "A.pdf").string(), input}, (dir / "out.pdf").string());
            ADD_FAILURE() << "read";
        } catch (const InvalidInputError& error) {
            EXPECT_NE(std::string(error.what()).find("ist keine gewöhnliche Datei"), std::string::npos);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

TEST(InputTest, LibraryFailuresLeadWithAGermanSentence) {
    TempDir dir;
    std::ofstream(dir / "kaputt.pdf") << "%PDF-1.4\nnot really a pdf";
    try {
        merge_pdfs({(dir / "kaputt.pdf").string(), (dir / "kaputt.pdf").string()}, (dir / "out.pdf").string());
        ADD_FAILURE();
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Die Datei „kaputt.pdf“ konnte nicht gelesen werden: ", 0), 0u)
            << error.what();
    }
    EXPECT_EQ(failure_text(std::bad_alloc()), "Der Arbeitsspeicher reicht für diese Aufgabe nicht aus.");
}

TEST(OutputFileTest, UnwritableFolderFailsNamingTheOutput) {
    EXPECT_EQ(test_support::failure_of([] { write_output_file("/proc/nicht-da/x.pdf", [](const std::string&) {}); }),
              "Die Datei „x.pdf“ konnte nicht geschrieben werden: No such file or directory");
}

struct NumberedName {
    const char* input;
    int page_count;
    int page;
    const char* expected;
};

TEST(NumberedPageFileNameTest, Table) {
    const NumberedName cases[] = {
        {"/tmp/Vertrag.pdf", 12, 1, "Vertrag_Seite_001.pdf"},
        {"/tmp/Vertrag.pdf", 12, 12, "Vertrag_Seite_012.pdf"},
        {"Vertrag.pdf", 1, 1, "Vertrag_Seite_001.pdf"},
        {"Vertrag.pdf", 999, 999, "Vertrag_Seite_999.pdf"},
        {"Vertrag.pdf", 1000, 7, "Vertrag_Seite_0007.pdf"},
        {"Vertrag.pdf", 10000, 10000, "Vertrag_Seite_10000.pdf"},
        {"/a/Scan.2024.pdf", 3, 2, "Scan.2024_Seite_002.pdf"},
        {"/a/.pdf", 3, 1, ".pdf_Seite_001.pdf"},
        {"/a/..pdf", 3, 1, "..pdf_Seite_001.pdf"},
        {"/a/ohne", 3, 1, "ohne_Seite_001.pdf"},
        {"/a/Bericht.PDF", 2, 2, "Bericht_Seite_002.pdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbered_page_file_name(c.input, c.page_count, c.page, ".pdf"), c.expected) << c.input;
    }
    EXPECT_EQ(numbered_page_file_name("Vertrag.pdf", 5, 3, ".png"), "Vertrag_Seite_003.png");
}

}  // namespace
}  // namespace ferolin
