/*
 * Runs the page operations on small generated PDFs and reads the results back through qpdf, by
 * page labels, rotations and page counts. The fixture provides a five-page document, a protected
 * one and a file with known text that refused operations must leave alone. Many refusals are
 * compared by their exact German message, and folder listings show whether a failed operation left
 * files behind. A separate test drives the input source for qpdf through reading, seeking and line
 * ends.
 */
#include "ferolin/operations/merging.h"
#include "ferolin/operations/page_operations.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "ferolin/operations/conventions.h"
#include "ferolin/qpdf/pread_input.h"
#include "support/fixtures.h"

namespace ferolin {
namespace {

using test_support::failure_of_kind;
using test_support::labels;
using test_support::page_labels;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_test_pdf;

// The effective /Rotate of every page, inherited values included.
std::vector<int> rotations(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<int> result;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // getAttribute looks up the page tree when the page has no /Rotate of its own. The false
        // keeps qpdf from copying a shared value into the page, as nothing is to be changed here.
        auto rotate = page.getAttribute("/Rotate", false);
        // A page without the entry, or with one that is no integer, counts as unrotated.
        result.push_back(rotate.isInteger() ? rotate.getIntValueAsInt() : 0);
    }
    return result;
}


class PageOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_test_pdf(dir / "five.pdf", {.pages = 5});
        write_test_pdf(dir / "geheim.pdf", {.pages = 2, .user_password = "x"});
        // Not a PDF at all, but a target for operations that must be refused: if the text is still
        // there afterwards, nothing was written to it.
        std::ofstream(dir / "existing.pdf") << "keep me";
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
};

TEST_F(PageOperationsTest, SplitWritesNumberedFilesAndReplacesOldOnes) {
    const TempDir out;
    // Bears the name that page 2 will get, so the split has to replace it. The label check below
    // would fail on the old text.
    std::ofstream(out / "five_Seite_002.pdf") << "old";
    EXPECT_EQ(split_pdf(path("five.pdf"), out.path().string()), 5);
    EXPECT_EQ(out.file_names(),
              (std::vector<std::string>{"five_Seite_001.pdf", "five_Seite_002.pdf", "five_Seite_003.pdf",
                                        "five_Seite_004.pdf", "five_Seite_005.pdf"}));
    // Page i must be alone in file i: labels("P", i, i) covers one label, so a second page or a
    // wrong one is noticed. One digit after "00" suffices up to page 9.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(page_labels(out / ("five_Seite_00" + std::to_string(i) + ".pdf")), labels("P", i, i));
    }
}

// A long document is split on every core: each page in its own file, once, complete, and the
// failure of one page stops all and leaves nothing.
TEST_F(PageOperationsTest, SplitOnEveryCoreWritesEachPageOnceOrNothing) {
    write_test_pdf(dir / "lang.pdf", {.pages = 300, .label_prefix = "L"});
    const TempDir out;
    EXPECT_EQ(split_pdf(path("lang.pdf"), out.path().string()), 300);
    const auto names = out.file_names();
    // Stops the test on a wrong count, so the loop does not go on to open files that may not
    // exist.
    ASSERT_EQ(names.size(), 300u);
    for (int page = 1; page <= 300; ++page) {
        char name[32];
        // Three digits with leading zeros, so page 7 is looked for as lang_Seite_007.pdf and the
        // names sort in page order.
        std::snprintf(name, sizeof name, "lang_Seite_%03d.pdf", page);
        EXPECT_EQ(page_labels(out / name), labels("L", page, page)) << name;
    }
    // A folder where one page's file cannot go: a folder of that name stands there.
    const TempDir blocked;
    // A file cannot be renamed over a folder, so page 150 fails while pages before and after it
    // may already be written.
    std::filesystem::create_directory(blocked / "lang_Seite_150.pdf");
    EXPECT_ANY_THROW(split_pdf(path("lang.pdf"), blocked.path().string()));
    // The files of the other 299 pages must be gone, whichever were finished when the failure
    // came, and the folder in the way stays untouched.
    EXPECT_EQ(blocked.file_names(), std::vector<std::string>{"lang_Seite_150.pdf"}) << "nothing else left";
}

TEST_F(PageOperationsTest, SplitOfOnePageAndIntoMissingFolder) {
    write_test_pdf(dir / "one.pdf", {.pages = 1});
    const TempDir out;
    // Even a single page gets its number, so the result's name follows the same pattern as in
    // longer documents.
    EXPECT_EQ(split_pdf(path("one.pdf"), out.path().string()), 1);
    EXPECT_EQ(out.file_names(), std::vector<std::string>{"one_Seite_001.pdf"});
    // The output folder is not created on demand; a missing one makes the split fail.
    EXPECT_ANY_THROW(split_pdf(path("one.pdf"), path("nicht-da")));
}

TEST_F(PageOperationsTest, ADocumentWithoutPagesIsRefusedNotCopied) {
    write_test_pdf(dir / "leer.pdf", {.pages = 0});
    const TempDir out;
    const std::string message = "Die Datei „leer.pdf“ enthält keine Seiten.";
    // The merge puts a good document before the empty one, so the result would have five pages. It
    // is refused all the same, with a message naming the empty file.
    const std::vector<std::function<void()>> operations = {
        [&] { split_pdf(path("leer.pdf"), out.path().string()); },
        [&] { rotate_pdf(path("leer.pdf"), (out / "gedreht.pdf").string(), 90); },
        [&] { merge_pdfs({path("five.pdf"), path("leer.pdf")}, (out / "alle.pdf").string()); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "an empty result was reported as success";
        } catch (const InvalidInputError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    EXPECT_TRUE(out.file_names().empty());
}

// A page tree that claims seven pages but holds three.
void write_lying_page_tree(const std::filesystem::path& path) {
    // The objects are numbered from 1 in this order: catalog 1, page tree 2, then the three pages
    // as 3, 4 and 5, which /Kids refers to. /Count says 7 nevertheless.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Count 7 /Kids [3 0 R 4 0 R 5 0 R] >>"};
    for (int i = 0; i < 3; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    std::ofstream(path, std::ios::binary) << test_support::raw_pdf(objects, "/Root 1 0 R");
}

long long claimed_page_count(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    // Reads the number as it stands in the file, instead of having qpdf list the pages. Counting
    // them would hide a wrong entry.
    return pdf.getRoot().getKey("/Pages").getKey("/Count").getIntValue();
}

TEST_F(PageOperationsTest, OutputsCountTheRealPagesOfALyingPageTree) {
    write_lying_page_tree(dir / "luegt.pdf");
    rotate_pdf(path("luegt.pdf"), path("gedreht.pdf"), 90);
    // Twice three real pages make 6. Had the claimed counts been added up, the result would say
    // 14.
    merge_pdfs({path("luegt.pdf"), path("luegt.pdf")}, path("doppelt.pdf"));
    EXPECT_EQ(claimed_page_count(dir / "gedreht.pdf"), 3);
    EXPECT_EQ(claimed_page_count(dir / "doppelt.pdf"), 6);
    EXPECT_EQ(count_pages(path("gedreht.pdf")), 3);
}

TEST(PreadInputSourceTest, ReadsSeeksAndFindsLineEndsAsQpdfExpects) {
    const TempDir dir;
    // The offsets are a 0, b 1, CR 2, LF 3 and 4, c 5, d 6. The search from the start therefore
    // returns 2 and leaves the position at 5.
    std::string text = "ab\r\n\ncd";
    text += std::string(200000, 'x') + "\nend";  // longer than the buffer
    std::ofstream(dir / "f.txt", std::ios::binary) << text;
    PreadInputSource input((dir / "f.txt").string());
    EXPECT_EQ(input.findAndSkipNextEOL(), 2);
    EXPECT_EQ(input.tell(), 5) << "past the whole run of CR and LF";
    char buffer[4] = {};
    EXPECT_EQ(input.read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "cd");
    // The last offset is where the latest read began, not where it ended: two bytes were read from
    // 5, and the position is now 7.
    EXPECT_EQ(input.getLastOffset(), 5);
    // Steps back by one byte, from 7 to 6, so that d would be read again.
    input.unreadCh('d');
    EXPECT_EQ(input.tell(), 6);
    // The text has 7 + 200000 + 4 = 200011 bytes, and its last line feed stands four before the
    // end, at 200007. Finding it takes the search across more than one filling of the buffer.
    EXPECT_EQ(input.findAndSkipNextEOL(), static_cast<qpdf_offset_t>(text.size() - 4));
    input.seek(-3, SEEK_END);
    // Asks for four bytes where three are left: a short read returns what there is, and the next
    // one returns 0 instead of failing.
    EXPECT_EQ(input.read(buffer, 4), 3u);
    EXPECT_EQ(std::string(buffer, 3), "end");
    EXPECT_EQ(input.read(buffer, 4), 0u) << "the end of the file";
    // Without a further line end the search returns the size of the file as its answer.
    EXPECT_EQ(input.findAndSkipNextEOL(), static_cast<qpdf_offset_t>(text.size()));
    std::string all(text.size(), '\0');
    input.rewind();
    // One request for more than the buffer holds must still deliver the whole text in one piece.
    EXPECT_EQ(input.read(all.data(), all.size()), text.size());
    EXPECT_EQ(all, text);
    EXPECT_THROW(PreadInputSource((dir / "fehlt.pdf").string()), std::system_error);
}

TEST_F(PageOperationsTest, ExtractRangeAndItsRefusals) {
    extract_pages(path("five.pdf"), path("out.pdf"), 2, 4);
    EXPECT_EQ(page_labels(dir / "out.pdf"), labels("P", 2, 4));
    // Writes to the same output again, so a range of one page must replace the earlier three-page
    // result completely.
    extract_pages(path("five.pdf"), path("out.pdf"), 5, 5);
    EXPECT_EQ(page_labels(dir / "out.pdf"), labels("P", 5, 5));

    // A backward range, a start below 1 and an end past page 5. Backward ranges are refused here,
    // unlike in typed page lists, and all three get the same message.
    for (auto [first, last] : {std::pair{3, 2}, {0, 2}, {2, 6}}) {
        EXPECT_EQ(failure_of_kind<InvalidInputError>(
                      [&] { extract_pages(path("five.pdf"), path("existing.pdf"), first, last); }),
                  "Ungültiger Seitenbereich. Die Datei hat 5 Seiten.");
    }
    EXPECT_EQ(read_bytes(dir / "existing.pdf"), "keep me");
}

TEST_F(PageOperationsTest, RemoveKeepsTheRestInOrder) {
    // The repeated 2 counts once: pages 2 and 3 go, and the second mention does not take away a
    // further page.
    remove_pages(path("five.pdf"), path("out.pdf"), {2, 2, 3});
    EXPECT_EQ(page_labels(dir / "out.pdf"), (std::vector<std::string>{"P1", "P4", "P5"}));
    // An empty list is no error and gives a copy with all five pages.
    remove_pages(path("five.pdf"), path("out.pdf"), {});
    EXPECT_EQ(page_labels(dir / "out.pdf"), labels("P", 1, 5));
}

TEST_F(PageOperationsTest, RemoveRefusalsInTheirOrder) {
    // The existence of the pages is checked before the question whether any remain. The last row
    // would break both rules, as it names all five pages and a sixth, and is answered with the
    // missing page 6.
    const std::pair<std::vector<long long>, std::string> cases[] = {
        {{1, 2, 3, 4, 5}, "Es können nicht alle Seiten entfernt werden."},
        {{0}, "Seite 0 existiert nicht. Die Datei hat 5 Seiten."},
        {{6}, "Seite 6 existiert nicht. Die Datei hat 5 Seiten."},
        {{1, 2, 3, 4, 5, 6}, "Seite 6 existiert nicht. Die Datei hat 5 Seiten."},
    };
    for (const auto& [pages, message] : cases) {
        EXPECT_EQ(failure_of_kind<InvalidInputError>([&] { remove_pages(path("five.pdf"), path("existing.pdf"), pages); }),
                  message);
    }
    EXPECT_EQ(read_bytes(dir / "existing.pdf"), "keep me");
}

TEST_F(PageOperationsTest, ProtectedInputIsRefusedByAll) {
    const std::string in = path("geheim.pdf"), out = path("existing.pdf");
    const std::function<void()> operations[] = {
        [&] { split_pdf(in, dir.path().string()); },
        [&] { extract_pages(in, out, 1, 1); },
        [&] { remove_pages(in, out, {1}); },
        [&] { rotate_pdf(in, out, 90); },
        [&] { count_pages(in); },
    };
    for (const auto& operation : operations)
        EXPECT_EQ(failure_of_kind<ProtectedFileError>(operation), "Datei ist passwortgeschützt.");
    EXPECT_EQ(read_bytes(dir / "existing.pdf"), "keep me");
    // The three files from SetUp and no other: neither page files nor temporary ones were added.
    EXPECT_EQ(dir.file_names().size(), 3u);
}

TEST_F(PageOperationsTest, RotationComposesWithExistingAndInheritedRotation) {
    rotate_pdf(path("five.pdf"), path("r90.pdf"), 90);
    EXPECT_EQ(rotations(dir / "r90.pdf"), std::vector<int>(5, 90));
    // Angles add up modulo 360: 90 + 270 = 360, which must be stored as 0. The next step gives 90
    // + 90 = 180.
    rotate_pdf(path("r90.pdf"), path("back.pdf"), 270);
    EXPECT_EQ(rotations(dir / "back.pdf"), std::vector<int>(5, 0));
    rotate_pdf(path("r90.pdf"), path("r180.pdf"), 90);
    EXPECT_EQ(rotations(dir / "r180.pdf"), std::vector<int>(5, 180));
    EXPECT_EQ(page_labels(dir / "r180.pdf"), labels("P", 1, 5));

    // The 90 degrees are inherited by the pages here. Turning by 180 has to start from that value:
    // 90 + 180 = 270, where ignoring it would give 180.
    write_test_pdf(dir / "inherited.pdf", {.pages = 2, .rotate = 90, .inherit_rotate = true});
    rotate_pdf(path("inherited.pdf"), path("inherited-r.pdf"), 180);
    EXPECT_EQ(rotations(dir / "inherited-r.pdf"), std::vector<int>(2, 270));
    // Copying pages keeps an inherited rotation too.
    extract_pages(path("inherited.pdf"), path("inherited-x.pdf"), 1, 2);
    EXPECT_EQ(rotations(dir / "inherited-x.pdf"), std::vector<int>(2, 90));
}

TEST_F(PageOperationsTest, InputMayBeTheOutput) {
    // Source and target are the same file, so the old content must remain readable until the new
    // one is complete.
    remove_pages(path("five.pdf"), path("five.pdf"), {1});
    EXPECT_EQ(page_labels(dir / "five.pdf"), labels("P", 2, 5));
    rotate_pdf(path("five.pdf"), path("five.pdf"), 90);
    // Four pages are left after page 1 was removed, hence four entries. The rotation reads the
    // file that the removal has just replaced.
    EXPECT_EQ(rotations(dir / "five.pdf"), std::vector<int>(4, 90));
}

}  // namespace
}  // namespace ferolin
