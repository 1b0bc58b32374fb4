// Merging: list order, repeated inputs, output = input, protected and broken inputs.
#include "ferolin/operations/merging.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ferolin/operations/conventions.h"
#include "support/fixtures.h"

namespace ferolin {
namespace {

using test_support::labels;
using test_support::page_labels;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_test_pdf;

// Joins label lists into one expected result: {B1, B2}, {A1} becomes B1, B2, A1.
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
    // Each test has its own fixture object, so tests may overwrite inputs without disturbing one
    // another.
    TempDir dir;
};

TEST_F(MergeTest, KeepsListOrderAcrossInputs) {
    // The order is deliberately not alphabetical, so sorted inputs would fail.
    merge_pdfs({path("B.pdf"), path("A.pdf"), path("C.pdf")}, path("out.pdf"));
    EXPECT_EQ(page_labels(dir / "out.pdf"), concat({labels("B", 1, 3), labels("A", 1, 2), {"C1"}}));
}

TEST_F(MergeTest, SameInputTwiceGivesItsPagesTwice) {
    merge_pdfs({path("A.pdf"), path("A.pdf")}, path("out.pdf"));
    EXPECT_EQ(page_labels(dir / "out.pdf"), concat({labels("A", 1, 2), labels("A", 1, 2)}));
}

TEST_F(MergeTest, OutputMayBeAnInput) {
    // A.pdf is read and replaced in the same call; its old pages must still come first in the
    // result.
    merge_pdfs({path("A.pdf"), path("B.pdf")}, path("A.pdf"));
    EXPECT_EQ(page_labels(dir / "A.pdf"), concat({labels("A", 1, 2), labels("B", 1, 3)}));
    EXPECT_EQ(dir.file_names().size(), 5u) << "no temporary file may be left behind";
}

TEST_F(MergeTest, RefusesProtectedInputNamingItAndWritesNothing) {
    // Caught by hand instead of with EXPECT_THROW, because the message is checked too: it carries
    // the bare file name, not the path.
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
    // Removed so that the final count is again the five files from SetUp.
    std::filesystem::remove(dir / "new.pdf");
    const std::string before = read_bytes(dir / "C.pdf");
    // This time the output already exists, and a refused merge must leave its bytes as they were.
    EXPECT_THROW(merge_pdfs({path("A.pdf"), path("Geheim.pdf")}, path("C.pdf")), ProtectedFileError);
    EXPECT_EQ(read_bytes(dir / "C.pdf"), before);
    EXPECT_EQ(dir.file_names().size(), 5u);
}

TEST_F(MergeTest, BrokenOrMissingInputPassesLibraryFailureThroughAndKeepsOutput) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the merge reads it.
    std::ofstream(dir / "kaputt.pdf") << "%PDF-1.4\nnot really a pdf";
    std::ofstream(dir / "out.pdf") << "old";
    for (const std::string name : {"kaputt.pdf", "fehlt.pdf"}) {
        SCOPED_TRACE(name);
        // The exception type is left open, as it comes from the library. A.pdf comes first, so the
        // failure follows a good input.
        EXPECT_ANY_THROW(merge_pdfs({path("A.pdf"), path(name)}, path("out.pdf")));
        EXPECT_EQ(read_bytes(dir / "out.pdf"), "old");
    }
}

}  // namespace
}  // namespace ferolin
