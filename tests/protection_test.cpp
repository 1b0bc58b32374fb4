/*
 * Tests encrypting, decrypting, the file information and the change of metadata directly on files,
 * without a window. Inputs are generated in a temporary directory, and results are read back not
 * only through the project's own functions but also with qpdf, the command-line programs pdfinfo
 * and pdftotext and, where built in, MuPDF, so that a mistake shared by writer and reader is
 * noticed. Failing operations are given a target holding "keep me", which must come through
 * unchanged.
 */
#include "ferolin/operations/protection.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/operations/conventions.h"
#include "support/fixtures.h"
#if FEROLIN_WITH_MUPDF
#include "support/mupdf_probe.h"
#endif

namespace ferolin {
namespace {

using test_support::labels;
using test_support::page_labels;
using test_support::failure_of;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::TestPdf;
using test_support::write_test_pdf;

// The revision of the standard security handler, 0 without encryption; -1 when the file
// needs a password to open.
int revision_without_password(const std::filesystem::path& path) {
    // Opened without naming a password, a file protected by an owner password alone still opens,
    // so it gives its revision and not -1.
    QPDF pdf;
    try {
        pdf.processFile(path.c_str());
    } catch (const QPDFExc& error) {
        // Only the password error becomes -1. Other errors are passed on, so a damaged file is not
        // mistaken for a protected one.
        if (error.getErrorCode() == qpdf_e_password) return -1;
        throw;
    }
    int revision = 0, permissions = 0;
    // The revision is only meaningful when isEncrypted() returns true.
    return pdf.isEncrypted(revision, permissions) ? revision : 0;
}

// Runs a command through the shell and returns its standard output. Quoting is up to the caller,
// and a caller that wants error messages adds "2>&1". If the pipe cannot be opened, the result is
// empty.
std::string run(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        // The character is held in an int because EOF must differ from every byte value; as a
        // char, the byte 0xFF could end the loop early.
        for (int c; (c = std::fgetc(pipe)) != EOF;) output += static_cast<char>(c);
        ::pclose(pipe);
    }
    return output;
}

class ProtectionTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
};

// Tries user, owner, wrong and empty passwords over the revisions 2, 3, 4 and 6 of PDF encryption.
// Either the output is free of encryption with all its pages, or the one error text appears and
// the target is untouched.
TEST_F(ProtectionTest, DecryptAcrossRevisionsRolesAndEncodings) {
    // The name in Latin-1, where ü is the single byte FC. In UTF-8, as it is typed, ü takes two
    // bytes, so the two spellings are different passwords.
    const std::string latin1_mueller = "M\xfcller";
    struct Case {
        const char* what;
        int revision;
        std::string user, owner, typed;
        bool opens;
    };
    // The near misses matter: "Geheim" differs in case and "geheim " by a blank, so input must be
    // neither folded nor trimmed. An empty password opens a file that has only an owner password.
    // The last three rows show that a typed UTF-8 password is also tried as Latin-1 for revisions
    // 2 and 4, but does not match Latin-1 bytes in revision 6.
    const Case cases[] = {
        {"RC4-40 user", 2, "geheim", "chef", "geheim", true},
        {"RC4-40 owner", 2, "geheim", "chef", "chef", true},
        {"RC4-40 wrong", 2, "geheim", "chef", "falsch", false},
        {"RC4-128 user", 3, "geheim", "chef", "geheim", true},
        {"RC4-128 owner", 3, "geheim", "chef", "chef", true},
        {"RC4-128 empty", 3, "geheim", "chef", "", false},
        {"AES-128 user", 4, "geheim", "chef", "geheim", true},
        {"AES-128 owner", 4, "geheim", "chef", "chef", true},
        {"AES-128 wrong", 4, "geheim", "chef", "Geheim", false},
        {"AES-256 user", 6, "geheim", "chef", "geheim", true},
        {"AES-256 owner", 6, "geheim", "chef", "chef", true},
        {"AES-256 wrong", 6, "geheim", "chef", "geheim ", false},
        {"AES-256 empty", 6, "geheim", "chef", "", false},
        {"owner only, empty", 4, "", "chef", "", true},
        {"owner only, owner", 6, "", "chef", "chef", true},
        {"owner only, wrong", 6, "", "chef", "x", false},
        {"umlauts in UTF-8", 6, "Müller", "Müller", "Müller", true},
        {"umlauts stored in Latin-1", 4, latin1_mueller, latin1_mueller, "Müller", true},
        {"umlauts stored in Latin-1, RC4", 2, latin1_mueller, latin1_mueller, "Müller", true},
        {"Latin-1 bytes are no AES-256 password", 6, latin1_mueller, latin1_mueller, "Müller", false},
    };
    // Gives the target known content before the first case, in case that one fails.
    std::ofstream(dir / "out.pdf") << "keep me";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_test_pdf(dir / "in.pdf", {.pages = 3, .label_prefix = "S", .user_password = c.user,
                                        .owner_password = c.owner, .revision = c.revision});
        const std::string failure = failure_of([&] { decrypt_pdf(path("in.pdf"), path("out.pdf"), c.typed); });
        if (c.opens) {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(revision_without_password(dir / "out.pdf"), 0);
            EXPECT_EQ(page_labels(dir / "out.pdf"), labels("S", 1, 3));
            // A successful case has overwritten the target, so the marker is put back for the
            // cases that must leave it alone.
            std::ofstream(dir / "out.pdf") << "keep me";
        } else {
            EXPECT_EQ(failure, "Das Passwort ist falsch.");
            EXPECT_EQ(read_bytes(dir / "out.pdf"), "keep me");
        }
    }
    write_test_pdf(dir / "offen.pdf", {.pages = 2});
    decrypt_pdf(path("offen.pdf"), path("out.pdf"), "");
    EXPECT_EQ(page_labels(dir / "out.pdf"), labels("P", 1, 2)) << "an unprotected source is copied";
}

TEST_F(ProtectionTest, EncryptRoundTripWithAes256) {
    write_test_pdf(dir / "brief.pdf", {.pages = 3, .label_prefix = "B", .title = "Alt"});
    // Contains letters outside ASCII and a blank, so both the encoding and the passing on to other
    // programs are tested.
    const std::string password = "Grüße 2026";
    encrypt_pdf(path("brief.pdf"), path("geheim.pdf"), password);
    EXPECT_EQ(revision_without_password(dir / "geheim.pdf"), -1) << "the user password is needed to open it";
    {
        QPDF pdf;
        // Opened with qpdf itself, so that the revision is checked without relying on
        // decrypt_pdf(). Revision 6 is the one with AES-256.
        pdf.processFile(path("geheim.pdf").c_str(), password.c_str());
        int revision = 0, permissions = 0;
        ASSERT_TRUE(pdf.isEncrypted(revision, permissions));
        EXPECT_EQ(revision, 6);
        EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Alt") << "the document stays whole";
    }
    decrypt_pdf(path("geheim.pdf"), path("wieder.pdf"), password);
    EXPECT_EQ(page_labels(dir / "wieder.pdf"), labels("B", 1, 3));

    // The complaint about the password goes to the error stream, hence the redirection.
    EXPECT_NE(run("pdftotext " + path("geheim.pdf") + " - 2>&1").find("Incorrect password"), std::string::npos);
    // The single quotes hold the password together at its blank. Finding the label B2 shows that
    // another program can decrypt the page text, not merely open the file.
    EXPECT_NE(run("pdftotext -upw '" + password + "' " + path("geheim.pdf") + " -").find("B2"), std::string::npos);
#if FEROLIN_WITH_MUPDF
    EXPECT_FALSE(test_support::seen_by_mupdf(dir / "geheim.pdf").opens);
    const auto seen = test_support::seen_by_mupdf(dir / "geheim.pdf", password);
    EXPECT_TRUE(seen.opens);
    EXPECT_EQ(seen.pages, 3);
#endif

    // The owner password, when given, is a second key.
    encrypt_pdf(path("brief.pdf"), path("zwei.pdf"), "leser", std::string("chef"));
    // The file also has the user password "leser"; "chef" alone must be enough to remove the
    // protection.
    decrypt_pdf(path("zwei.pdf"), path("a.pdf"), "chef");
    EXPECT_EQ(page_labels(dir / "a.pdf"), labels("B", 1, 3));

    std::ofstream(dir / "ziel.pdf") << "keep me";
    // Encrypting a file that is already protected must fail with its own exception type, and
    // before the target is replaced.
    EXPECT_EQ(test_support::failure_of_kind<ProtectedFileError>([&] { encrypt_pdf(path("geheim.pdf"), path("ziel.pdf"), "x"); }),
              "Datei ist bereits passwortgeschützt.");
    EXPECT_EQ(read_bytes(dir / "ziel.pdf"), "keep me");
}

// Compares the whole information text for a protected file, one with only an owner password, and
// open ones with and without metadata.
TEST_F(ProtectionTest, InformationOfEachKindOfFile) {
    write_test_pdf(dir / "geschuetzt.pdf", {.pages = 4, .user_password = "x", .title = "Geheim"});
    write_test_pdf(dir / "nur_chef.pdf", {.pages = 4, .owner_password = "chef", .title = "Geheim"});
    write_test_pdf(dir / "ohne.pdf", {.pages = 4});
    write_test_pdf(dir / "autor.pdf", {.pages = 2, .author = "Jürgen Groß"});
    write_test_pdf(dir / "titel.pdf", {.pages = 1, .title = "Bescheid"});
    struct Case {
        const char* file;
        std::string text;
    };
    // With neither title nor author in the test file, both read "unbekannt". As soon as one of
    // them is present, the other is reported as not stored.
    const Case cases[] = {
        {"geschuetzt.pdf",
         "Datei: geschuetzt.pdf\nSeitenzahl: unbekannt (passwortgeschützt)\nTitel: unbekannt\nAutor: unbekannt\n"
         "Passwortgeschützt: Ja\nGescannte Seiten ohne Text: unbekannt"},
        {"nur_chef.pdf",
         "Datei: nur_chef.pdf\nSeitenzahl: 4\nTitel: Geheim\nAutor: (kein Autor hinterlegt)\n"
         "Passwortgeschützt: Nein (ein Besitzerpasswort schränkt die Rechte ein)\nGescannte Seiten ohne Text: 0"},
        {"ohne.pdf", "Datei: ohne.pdf\nSeitenzahl: 4\nTitel: unbekannt\nAutor: unbekannt\nPasswortgeschützt: Nein\nGescannte Seiten ohne Text: 0"},
        {"autor.pdf",
         "Datei: autor.pdf\nSeitenzahl: 2\nTitel: (kein Titel hinterlegt)\nAutor: Jürgen Groß\nPasswortgeschützt: Nein\nGescannte Seiten ohne Text: 0"},
        {"titel.pdf",
         "Datei: titel.pdf\nSeitenzahl: 1\nTitel: Bescheid\nAutor: (kein Autor hinterlegt)\nPasswortgeschützt: Nein\nGescannte Seiten ohne Text: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(pdf_info_text(get_pdf_info(path(c.file)), path(c.file)), c.text);
    }
    EXPECT_FALSE(get_pdf_info(path("nur_chef.pdf")).encrypted) << "anyone can open it";
    EXPECT_TRUE(get_pdf_info(path("nur_chef.pdf")).owner_restricted);
    // Protected on request: the new password opens it, the old owner password no longer does.
    EXPECT_TRUE(encrypt_pdf(path("nur_chef.pdf"), path("neu.pdf"), "neu"));
    // Encrypting anew replaces the old protection, so the earlier owner password "chef" must be
    // refused.
    EXPECT_EQ(test_support::failure_of([&] { decrypt_pdf(path("neu.pdf"), path("frei.pdf"), "chef"); }),
              "Das Passwort ist falsch.");
    decrypt_pdf(path("neu.pdf"), path("frei.pdf"), "neu");
    EXPECT_EQ(page_labels(dir / "frei.pdf").size(), 4u);
    // With true as its second argument the status adds that the old owner password and its
    // restrictions no longer apply.
    EXPECT_EQ(encrypt_status("neu.pdf", true),
              "Erfolg: Datei verschlüsselt und gespeichert unter neu.pdf. Das bisherige Besitzerpasswort und seine "
              "Einschränkungen gelten nicht mehr.");
    // A scan: an image and no font on its page, besides a page of text.
    const std::string text_pages = path("ohne.pdf"), scan_pages = path("scan.pdf");  // the writer keeps the name
    QPDF pdf;
    pdf.processFile(text_pages.c_str());
    // Index 1 is the second of the four pages; the other three keep their text.
    auto scan = QPDFPageDocumentHelper(pdf).getAllPages()[1].getObjectHandle();
    // Two by two pixels in grey with 8 bits each take exactly four bytes, which has to agree with
    // the dictionary set next.
    auto image = pdf.newStream(std::string(4, '\x80'));
    image.replaceDict(QPDFObjectHandle::parse(
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>"));
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Im0", image}}));
    // Replaces the resources as a whole, so the page loses its font along with gaining the image.
    // Adding the image alone would leave a page that still has a font.
    scan.replaceKey("/Resources", resources);
    // An image is drawn into a square of one unit, so the matrix enlarges it to 595 by 842 points
    // to cover an A4 page.
    scan.replaceKey("/Contents", pdf.newStream("q 595 0 0 842 0 0 cm /Im0 Do Q"));
    QPDFWriter writer(pdf, scan_pages.c_str());
    writer.write();
    EXPECT_EQ(get_pdf_info(scan_pages).scanned_pages, 1);
    // The page count is either a number or something else for protected files; std::get throws if
    // it holds no int. The source still has four pages, as the change went into another file.
    EXPECT_EQ(std::get<int>(get_pdf_info(path("ohne.pdf")).pages), 4);
}

TEST_F(ProtectionTest, MetadataKeepsEveryLetterInEveryReader) {
    write_test_pdf(dir / "quelle.pdf", {.pages = 2, .title = "Alt", .author = "Alt"});
    // Letters such as ź and ą are missing from PDF's one-byte text encoding, so these texts only
    // survive if they are stored as Unicode.
    const std::string title = "Übersicht – Kosten in € für Łódź";
    const std::string author = "Zofia Wąsowska-Żółć";
    set_pdf_metadata(path("quelle.pdf"), path("neu.pdf"), title, author);
    const PdfInfo info = get_pdf_info(path("neu.pdf"));
    EXPECT_EQ(info.title, title);
    EXPECT_EQ(info.author, author);
    EXPECT_EQ(page_labels(dir / "neu.pdf"), labels("P", 1, 2));

    // The output encoding is fixed so that the comparison does not depend on the locale. The
    // blanks in the searched text are the padding that pdfinfo puts before its values.
    const std::string pdfinfo = run("pdfinfo -enc UTF-8 " + path("neu.pdf"));
    EXPECT_NE(pdfinfo.find("Title:           " + title + "\n"), std::string::npos) << pdfinfo;
    EXPECT_NE(pdfinfo.find("Author:          " + author + "\n"), std::string::npos) << pdfinfo;
#if FEROLIN_WITH_MUPDF
    const auto seen = test_support::seen_by_mupdf(dir / "neu.pdf");
    EXPECT_EQ(seen.title, title);
    EXPECT_EQ(seen.author, author);
#endif

    // Empty texts must replace the old "Alt" and not mean "leave as it is"; both then read as not
    // stored.
    set_pdf_metadata(path("quelle.pdf"), path("leer.pdf"), "", "");
    const PdfInfo empty = get_pdf_info(path("leer.pdf"));
    EXPECT_EQ(empty.title, "(kein Titel hinterlegt)");
    EXPECT_EQ(empty.author, "(kein Autor hinterlegt)");

    write_test_pdf(dir / "geschuetzt.pdf", {.pages = 1, .user_password = "x"});
    // A protected source must be refused before the target is touched.
    std::ofstream(dir / "ziel.pdf") << "keep me";
    EXPECT_EQ(test_support::failure_of_kind<ProtectedFileError>(
                  [&] { set_pdf_metadata(path("geschuetzt.pdf"), path("ziel.pdf"), "T", "A"); }),
              "Datei ist passwortgeschützt.");
    EXPECT_EQ(read_bytes(dir / "ziel.pdf"), "keep me");
}

// Files with faults that readers pass over: each is written again with its page, as viewers count
// it, and nothing about the fault stops the write.
TEST_F(ProtectionTest, OddButReadableFilesAreWrittenWithTheirPages) {
    const std::string text = "BT /F1 24 Tf 72 700 Td (Lesbar) Tj ET";
    // The length is taken from the text itself, so this stream is sound and the fault of a case
    // lies elsewhere.
    const std::string stream = "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
    // The eight bytes match the given length but are no valid Flate data, so the damage shows only
    // when the content is unpacked.
    const std::string broken = "<< /Length 8 /Filter /FlateDecode >>\nstream\nkaputt!!\nendstream";
    // Builds a file of five objects: catalogue, page tree, page, content and font. Their order in
    // the list has to match the numbers in the references, such as 4 0 R for the content. The
    // parameters let a case spoil one place at a time.
    const auto pdf = [&](const std::string& pages, const std::string& page_extra, const std::string& contents,
                         const std::string& trailer) {
        return test_support::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", pages,
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
                                      "/Resources << /Font << /F1 5 0 R >> >>" +
                                          page_extra + " >>",
                                      contents, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                                     "/Root 1 0 R " + trailer);
    };
    const std::string sound_tree = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    struct Case {
        const char* name;
        std::string file;
    };
    // One fault per case: a tree that claims 0 pages but has one, an ID with a single short string
    // where two belong, names in which # is not followed by two hexadecimal digits, and content
    // that cannot be unpacked.
    const Case cases[] = {
        {"Count 0", pdf("<< /Type /Pages /Kids [3 0 R] /Count 0 >>", "", stream, "")},
        {"invalid ID", pdf(sound_tree, "", stream, "/ID [(kurz)]")},
        {"stray # in a name", pdf(sound_tree, " /Foo#zz /Bar#", stream, "")},
        {"content damaged in the input", pdf(sound_tree, "", broken, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Binary mode keeps every byte as built, and the temporary stream is closed at the end of
        // this statement, before the file is read.
        std::ofstream(dir / "quelle.pdf", std::ios::binary) << c.file;
        ASSERT_TRUE(set_pdf_metadata(path("quelle.pdf"), path("neu.pdf"), "Titel", "Autorin"));
        EXPECT_EQ(get_pdf_info(path("neu.pdf")).title, "Titel");
        // Counted by pdfinfo, since the file with Count 0 must also come out with its one page.
        // The line break keeps 1 from matching 10 or more.
        EXPECT_NE(run("pdfinfo " + path("neu.pdf")).find("Pages:           1\n"), std::string::npos);
        // Removed so that the next case cannot pass on the output of this one.
        std::filesystem::remove(dir / "neu.pdf");
    }
}

}  // namespace
}  // namespace ferolin
