// The conventions every tool follows: inputs that are no files, failures that lead with a German
// sentence, the numbered page file names and numbers in PDF content.
#include "ferolin/operations/conventions.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ferolin/operations/merging.h"
#include "support/fixtures.h"

namespace ferolin {
namespace {

using test_support::TempDir;
using test_support::write_test_pdf;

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

// Once a program has started, its capabilities stay as its probes found them. (In a child
// process: the tests themselves record capabilities of their own.)
TEST(CapabilitiesTest, FixedOnceFrozen) {
    const pid_t child = fork();
    if (child == 0) {
        probe_components();
        const Capabilities found = capabilities();
        freeze_capabilities();
        try {
            record_capabilities({!found.mupdf, !found.imaging, !found.numeric});
        } catch (const std::logic_error&) {
            _exit(capabilities().mupdf == found.mupdf && capabilities().numeric ? 0 : 2);
        }
        _exit(1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PdfNumberTest, DecimalPointAndNoTrailingZeros) {
    EXPECT_EQ(pdf_number(0.5), "0.5");
    EXPECT_EQ(pdf_number(340), "340");
    EXPECT_EQ(pdf_number(-12.25), "-12.25");
    EXPECT_EQ(pdf_number(1e-7), "0");
    EXPECT_EQ(pdf_number(212.5), "212.5");
}

}  // namespace
}  // namespace ferolin
