// ferolin-cli as a user runs it: exit codes, the success line, messages on standard error.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace ferolin {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_test_pdf;

struct CliRun {
    int exit_code;
    std::string out;
    std::string err;
};

CliRun run_cli(const TempDir& dir, const std::string& arguments) {
    const std::string command = std::string(FEROLIN_CLI) + " " + arguments + " >" + (dir / "stdout").string() +
                                " 2>" + (dir / "stderr").string();
    const int status = std::system(command.c_str());
    return {WEXITSTATUS(status), read_bytes(dir / "stdout"), read_bytes(dir / "stderr")};
}

TEST(CliTest, VersionAndHelp) {
    TempDir dir;
    EXPECT_EQ(run_cli(dir, "--version").out, "Ferolin 1.4\n");
    const CliRun help = run_cli(dir, "--help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("merge -o AUSGABE"), std::string::npos);
    EXPECT_EQ(run_cli(dir, "merge --help").exit_code, 0);
}

TEST(CliTest, MergeSucceedsAndFails) {
    TempDir dir;
    write_test_pdf(dir / "a.pdf", {.pages = 2});
    write_test_pdf(dir / "b.pdf", {.pages = 1});
    write_test_pdf(dir / "geheim.pdf", {.pages = 1, .user_password = "x"});
    const std::string a = (dir / "a.pdf").string(), b = (dir / "b.pdf").string();
    const std::string out = (dir / "out").string();

    const CliRun ok = run_cli(dir, "merge -o " + out + " " + a + " " + b);
    EXPECT_EQ(ok.exit_code, 0);
    EXPECT_EQ(ok.out, "Erfolg: 2 Dateien zusammengefügt und gespeichert unter " + out + "\n");
    EXPECT_EQ(testing::page_labels(out).size(), 3u) << "the output path is taken as given";

    const CliRun refused = run_cli(dir, "merge -o " + out + " " + a + " " + (dir / "geheim.pdf").string());
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "Datei ist passwortgeschützt: geheim.pdf\n");
    EXPECT_EQ(testing::page_labels(out).size(), 3u);
}

TEST(CliTest, UsageErrorsExitWithTwo) {
    TempDir dir;
    for (const char* arguments : {"", "gibtsnicht", "merge a.pdf b.pdf", "merge -o out.pdf a.pdf"}) {
        const CliRun run = run_cli(dir, arguments);
        EXPECT_EQ(run.exit_code, 2) << arguments;
        EXPECT_FALSE(run.err.empty()) << arguments;
    }
}

}  // namespace
}  // namespace ferolin
