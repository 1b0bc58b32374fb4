// New page orders, duplex scans put together, and splits into parts: every result is read back
// with qpdf, the order by the marker each page of the fixtures shows ("P3").
#include "ferolin/operations/arranging.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_lists.h"
#include "ferolin/operations/page_operations.h"
#include "support/fixtures.h"

namespace ferolin {
namespace {

using test_support::add_bookmarks;
using test_support::failure_of;
using test_support::page_labels;
using test_support::TempDir;
using test_support::write_test_pdf;
using Strings = std::vector<std::string>;

// Both ends count: markers(3, 4) gives P3 and P4, markers(5, 5) just P5, and a first above last
// gives an empty list.
Strings markers(int first, int last, const std::string& prefix = "P") {
    Strings result;
    for (int i = first; i <= last; ++i) result.push_back(prefix + std::to_string(i));
    return result;
}

// Reads the titles back from the saved file itself, in outline order. Nested bookmarks are not
// descended into, so a child shows up here only if it was lifted to the top level.
Strings top_level_titles(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    QPDFOutlineDocumentHelper outlines(pdf);
    Strings titles;
    for (auto& item : outlines.getTopLevelOutlines()) titles.push_back(item.getTitle());
    return titles;
}

// GoogleTest builds a new fixture for every test, so no test sees another's files. The operations
// take strings, hence path(); the fixture helpers take `dir / name` directly.
class ArrangingTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
};

TEST_F(ArrangingTest, PagesGoWhereTheOrderSays) {
    write_test_pdf(dir / "zehn.pdf", {.pages = 10});
    // An order need not be a permutation: it may move a page, repeat one or leave pages out. {1,
    // 1, 2} turns ten pages into three, {4} into a single one.
    const std::pair<std::vector<int>, Strings> cases[] = {
        {{1, 2, 3, 10, 4, 5, 6, 7, 8, 9}, {"P1", "P2", "P3", "P10", "P4", "P5", "P6", "P7", "P8", "P9"}},
        {reversed_order(10), {"P10", "P9", "P8", "P7", "P6", "P5", "P4", "P3", "P2", "P1"}},
        {{1, 1, 2}, {"P1", "P1", "P2"}},
        {{4}, {"P4"}},
    };
    for (const auto& [order, expected] : cases) {
        SCOPED_TRACE(describe_page_order(order));
        // Every case writes to the same target, so from the second case on this also shows that an
        // existing result is replaced.
        arrange_pages(path("zehn.pdf"), path("neu.pdf"), order);
        EXPECT_EQ(page_labels(dir / "neu.pdf"), expected);
    }
    // Ascending neighbours are gathered into runs, here 3 + 1 + 6 = 10 pages: "1 bis 3", "10" and
    // "4 bis 9".
    EXPECT_EQ(arrange_status({1, 2, 3, 10, 4, 5, 6, 7, 8, 9}, "neu.pdf"),
              "Erfolg: 10 Seiten in neuer Reihenfolge: 1 bis 3, 10, 4 bis 9, gespeichert unter neu.pdf");
    // One page number out of range refuses the whole order, although page 1 before it is valid.
    EXPECT_EQ(failure_of([&] { arrange_pages(path("zehn.pdf"), path("neu.pdf"), {1, 11}); }),
              "Seite 11 existiert nicht. Die Datei hat 10 Seiten.");
}

TEST_F(ArrangingTest, DuplexScansInOneFileOrTwo) {
    write_test_pdf(dir / "sechs.pdf", {.pages = 6});
    write_test_pdf(dir / "fuenf.pdf", {.pages = 5});
    write_test_pdf(dir / "vorne.pdf", {.pages = 3, .label_prefix = "V"});
    write_test_pdf(dir / "hinten.pdf", {.pages = 3, .label_prefix = "R"});
    write_test_pdf(dir / "hinten2.pdf", {.pages = 2, .label_prefix = "R"});
    write_test_pdf(dir / "hinten1.pdf", {.pages = 1, .label_prefix = "R"});
    struct Case {
        DuplexScan scan;
        Strings pages;  // "" for an empty back
    };
    // By default the backs are taken from last to first, as a turned stack comes out of the
    // scanner: six pages give fronts 1, 2, 3 and backs 6, 5, 4. The first flag says that the backs
    // run in the same order as the fronts. The second allows one missing back: five pages give
    // fronts 1 to 3 and backs 5, 4, and the third sheet gets an empty one.
    const Case cases[] = {
        {{path("sechs.pdf")}, {"P1", "P6", "P2", "P5", "P3", "P4"}},
        {{path("sechs.pdf"), std::nullopt, true}, {"P1", "P4", "P2", "P5", "P3", "P6"}},
        {{path("fuenf.pdf"), std::nullopt, false, true}, {"P1", "P5", "P2", "P4", "P3", ""}},
        {{path("vorne.pdf"), path("hinten.pdf")}, {"V1", "R3", "V2", "R2", "V3", "R1"}},
        {{path("vorne.pdf"), path("hinten.pdf"), true}, {"V1", "R1", "V2", "R2", "V3", "R3"}},
        {{path("vorne.pdf"), path("hinten2.pdf"), true, true}, {"V1", "R1", "V2", "R2", "V3", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scan.fronts_path + (c.scan.backs_path ? " + " + *c.scan.backs_path : ""));
        collate_duplex(c.scan, path("buch.pdf"));
        EXPECT_EQ(page_labels(dir / "buch.pdf"), c.pages);
    }
    // The two numbers are the page counts of the files, with 0 for the second when everything is
    // in one file. The backs are then numbered within that file (6 to 4), otherwise within the
    // file of backs.
    EXPECT_EQ(duplex_preview(cases[0].scan, duplex_order(cases[0].scan, 6, 0)),
              "3 Blätter, Vorder- und Rückseiten im Wechsel: Vorderseiten 1 bis 3, Rückseiten 6 bis 4");
    EXPECT_EQ(duplex_preview(cases[5].scan, duplex_order(cases[5].scan, 3, 2)),
              "3 Blätter, Vorder- und Rückseiten im Wechsel: Vorderseiten 1 bis 3, Rückseiten 1, 2 der "
              "Rückseiten-Datei, die letzte Rückseite leer");
    // The empty back is as large as its front.
    QPDF pdf;
    // buch.pdf still holds the result of the last case, whose final page is the empty back.
    // Another case added at the end of the list would take that away from this check.
    pdf.processFile(path("buch.pdf").c_str());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    EXPECT_EQ(pages.back().getMediaBox().unparse(), pages.front().getMediaBox().unparse());

    // The message offers the empty page only where it would help, with exactly one back missing.
    // With three fronts and one back two are missing, so the call is refused even though filling
    // up is allowed, and the text asks about the choice of files instead.
    const std::pair<DuplexScan, std::string> refused[] = {
        {{path("fuenf.pdf")},
         "Die Datei „fuenf.pdf“ hat 5 Seiten, eine ungerade Zahl: Zu jeder Vorderseite gehört eine Rückseite. Fehlt "
         "nur die Rückseite des letzten Blattes, lässt sie sich als leere Seite ergänzen."},
        {{path("vorne.pdf"), path("hinten2.pdf")},
         "Die Vorderseiten in „vorne.pdf“ sind 3 Seiten, die Rückseiten in „hinten2.pdf“ 2 Seiten: Zu jeder "
         "Vorderseite gehört eine Rückseite. Fehlt nur die Rückseite des letzten Blattes, lässt sie sich als leere "
         "Seite ergänzen."},
        {{path("vorne.pdf"), path("hinten1.pdf"), false, true},
         "Die Vorderseiten in „vorne.pdf“ sind 3 Seiten, die Rückseiten in „hinten1.pdf“ 1 Seite: Zu jeder "
         "Vorderseite gehört eine Rückseite. Bitte prüfen Sie, ob die richtigen Dateien gewählt sind."},
    };
    // The target exists beforehand with known bytes, so a refused call that truncated or replaced
    // it would be noticed.
    std::ofstream(dir / "alt.pdf") << "keep me";
    for (const auto& [scan, message] : refused) {
        EXPECT_EQ(failure_of([&] { collate_duplex(scan, path("alt.pdf")); }), message);
        EXPECT_EQ(test_support::read_bytes(dir / "alt.pdf"), "keep me");
    }
}

TEST_F(ArrangingTest, SplitEveryNPagesKeepsTheRemainder) {
    write_test_pdf(dir / "fuenf.pdf", {.pages = 5});
    // The parts go to a directory of their own, so that file_names() lists them without the
    // source.
    const TempDir out;
    const SplitRequest request{SplitMode::every_n_pages, 2};
    // Five pages at two each make three parts of 2, 2 and 1 pages; the remainder becomes a shorter
    // last part and is not dropped.
    const auto parts = split_pdf(path("fuenf.pdf"), out.path().string(), request);
    EXPECT_EQ(out.file_names(), (Strings{"fuenf_Teil_01.pdf", "fuenf_Teil_02.pdf", "fuenf_Teil_03.pdf"}));
    EXPECT_EQ(page_labels(out / "fuenf_Teil_01.pdf"), markers(1, 2));
    EXPECT_EQ(page_labels(out / "fuenf_Teil_02.pdf"), markers(3, 4));
    EXPECT_EQ(page_labels(out / "fuenf_Teil_03.pdf"), markers(5, 5));
    EXPECT_EQ(split_status(request, parts, "teile"),
              "Erfolg: 3 Teile zu je 2 Seiten (der letzte mit 1) wurden in teile gespeichert.");
}

TEST_F(ArrangingTest, SplitAtTopLevelBookmarksNamesEachPartAfterItsBookmark) {
    write_test_pdf(dir / "buch.pdf", {.pages = 6});
    // Out of page order, a nested one, titles with characters no file name may hold.
    add_bookmarks(dir / "buch.pdf", {{"Einleitung: Ziele", 2, {{"Unterpunkt", 4}}},
                                     {"Kosten/Nutzen", 5},
                                     {"Übersicht", 3}});
    const TempDir out;
    const SplitRequest request{SplitMode::at_bookmarks};
    split_pdf(path("buch.pdf"), out.path().string(), request);
    // The parts follow page order, not outline order: the bookmarks start at pages 2, 3 and 5,
    // which gives 2, 3 to 4 and 5 to 6. Page 1 lies before the first bookmark and gets the part
    // numbered 00. The nested bookmark on page 4 starts no part.
    EXPECT_EQ(out.file_names(),
              (Strings{"00 Anfang.pdf", "01 Einleitung Ziele.pdf", "02 Übersicht.pdf", "03 Kosten Nutzen.pdf"}));
    EXPECT_EQ(page_labels(out / "00 Anfang.pdf"), markers(1, 1));
    EXPECT_EQ(page_labels(out / "01 Einleitung Ziele.pdf"), markers(2, 2));
    EXPECT_EQ(page_labels(out / "02 Übersicht.pdf"), markers(3, 4));
    EXPECT_EQ(page_labels(out / "03 Kosten Nutzen.pdf"), markers(5, 6));
    // Each part opens with its chapter's bookmark.
    EXPECT_EQ(top_level_titles(out / "02 Übersicht.pdf").at(0), "Übersicht");
    // The slash is replaced in the file name only; the bookmark keeps its title as it was.
    EXPECT_EQ(top_level_titles(out / "03 Kosten Nutzen.pdf"), (Strings{"Kosten/Nutzen"}));

    write_test_pdf(dir / "ohne.pdf", {.pages = 2});
    const TempDir empty;
    EXPECT_EQ(failure_of([&] { split_pdf(path("ohne.pdf"), empty.path().string(), request); }),
              "Die Datei „ohne.pdf“ hat keine Lesezeichen, an denen sie getrennt werden könnte. Es wurde nichts "
              "gespeichert.");
    EXPECT_TRUE(empty.file_names().empty());
    // Forbidden and control characters become spaces, a run of them a single one (the two
    // backslashes), and dots and spaces at both ends go.
    EXPECT_EQ(safe_file_name(" ..a<b>c|d?e*f\"g\\\\h\x01i.. "), "a b c d e f g h i");
    // Nothing usable is left here, so a fixed name stands in for an empty one.
    EXPECT_EQ(safe_file_name("///"), "Teil");
    // In UTF-8 the ü takes two bytes, 81 in all. A cut after byte 80 would leave half of it, so
    // the whole letter goes and 79 remain.
    EXPECT_EQ(safe_file_name(std::string(79, 'x') + "ü").size(), 79u) << "not cut inside a letter";
}

}  // namespace
}  // namespace ferolin
