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
#include "ferolin/operations/page_operations.h"
#include "support/fixtures.h"

namespace ferolin {
namespace {

using test_support::failure_of;
using test_support::raw_pdf;
using test_support::TempDir;
using test_support::write_test_pdf;

// A pipe without a writer blocks whoever opens it and /dev/zero never ends, so a check made only
// after opening or reading would hang here instead of failing. The bad input stands second, behind
// a sound one, and the missing out.pdf at the end shows that a refused merge leaves no result
// behind.
TEST(InputTest, WhatIsNotARegularFileIsRefusedAtOnce) {
    TempDir dir;
    write_test_pdf(dir / "A.pdf", {.pages = 1});
    // Asserted, because without the pipe the loop would merely test a path that does not exist.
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

// What the libraries say of damaged files reaches the user as German sentences that say what is
// wrong and what to try, never in the library's English.
TEST(InputTest, LibraryFailuresAreSaidInGermanWithWhatToTry) {
    TempDir dir;
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
    const std::string sound = raw_pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page}, "/Root 1 0 R");
    // The cut at the first "xref" keeps the objects and drops the table with all that follows it;
    // the new startxref then points far past the end of so short a file.
    const std::string no_table = sound.substr(0, sound.find("xref")) + "startxref\n99999\n%%EOF\n";
    // Each case breaks one thing. In the circular one, page tree node 2 names itself as its child;
    // in the one without a catalog, /Root names object 9 of a file that holds a single object.
    const struct {
        const char* file;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"querverweise.pdf", no_table, "Ihr Inhaltsverzeichnis (die Querverweistabelle) ist beschädigt."},
        {"schleife.pdf", raw_pdf({catalog, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}, "/Root 1 0 R"),
         "Ihr Seitenverzeichnis verweist im Kreis auf sich selbst."},
        {"abgeschnitten.pdf", sound.substr(0, sound.size() / 2), "Sie ist unvollständig"},
        {"ohne-katalog.pdf", raw_pdf({catalog}, "/Root 9 0 R"), "Ein Teil, auf den sie verweist, fehlt."},
        {"kein-pdf.pdf", "Hallo", "Sie ist in keinem Format gespeichert, das Ferolin kennt"},
        {"leer.pdf", "", "Sie ist leer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(dir / c.file, std::ios::binary) << c.bytes;
        const std::string message = failure_of([&] { count_pages((dir / c.file).string()); });
        const std::string lead = std::string("Die Datei „") + c.file + "“ konnte nicht gelesen werden: ";
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The next search begins behind the lead, where the file name cannot satisfy
        // it.
        EXPECT_EQ(message.rfind(lead, 0), 0u) << message;
        EXPECT_NE(message.find(c.said, lead.size()), std::string::npos) << message;
        EXPECT_TRUE(message.ends_with("lässt sich meist bearbeiten.") || message.ends_with("gewählt ist.") ||
                    message.ends_with("erneut."))
            << "says what to try: " << message;
    }
    // Text that is not recognised gives this general explanation, and the unknown words are not
    // repeated in it.
    EXPECT_EQ(explained_damage("unknown thing"),
              "Sie ist beschädigt oder in einer Form gespeichert, die Ferolin nicht lesen kann. Öffnen Sie die Datei "
              "in einem PDF-Betrachter und speichern oder drucken Sie sie als neue PDF-Datei; diese Kopie lässt sich "
              "meist bearbeiten.");
    EXPECT_EQ(failure_text(std::bad_alloc()), "Der Arbeitsspeicher reicht für diese Aufgabe nicht aus.");
}

struct NumberedName {
    const char* input;
    int page_count;
    int page;
    const char* expected;
};

// The number has at least three digits and grows with the page count, not with the page: page 7 of
// 1000 becomes 0007, page 3 of 5 becomes 003. The input's extension is dropped whatever its case,
// but a name with nothing except dots before it, such as ".pdf" or "..pdf", is kept whole.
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
    // The child answers through its exit code: 0 when the change was refused and the values held,
    // 2 when they did not, 1 when nothing was thrown. It leaves by _exit so that it neither
    // returns into the test runner nor flushes output buffers copied from the parent.
    const pid_t child = fork();
    if (child == 0) {
        probe_components();
        const Capabilities found = capabilities();
        freeze_capabilities();
        try {
            // Flipped values, so that a record that slipped through would show in the comparison
            // below.
            record_capabilities({!found.mupdf, !found.imaging, !found.numeric});
        } catch (const std::logic_error&) {
            _exit(capabilities().mupdf == found.mupdf && capabilities().numeric ? 0 : 2);
        }
        _exit(1);
    }
    // -1 does not decode as a normal exit, so a fork or wait that fails also fails the test.
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// PDF has no exponent notation, so 1e-7 must come out as plain 0, and whole numbers carry no
// decimal point.
TEST(PdfNumberTest, DecimalPointAndNoTrailingZeros) {
    EXPECT_EQ(pdf_number(0.5), "0.5");
    EXPECT_EQ(pdf_number(340), "340");
    EXPECT_EQ(pdf_number(-12.25), "-12.25");
    EXPECT_EQ(pdf_number(1e-7), "0");
    EXPECT_EQ(pdf_number(212.5), "212.5");
}

}  // namespace
}  // namespace ferolin
