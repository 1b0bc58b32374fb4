// Block placement rules, descriptions and the checks that come before any file is opened.
#include <algorithm>

#include <gtest/gtest.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_lists.h"
#include "ferolin/operations/signing.h"
#include "ferolin/operations/signing_detail.h"
#include "support/capabilities_override.h"

namespace ferolin {
namespace {

// Rectangles are x0, y0, x1, y1 in points, with y growing downwards from the top edge, so a larger
// y0 lies lower on the page.
const PageRect A4{0, 0, 595, 842};

// `block` is the place wanted first and `expected` the y range that comes back. When no place is
// free, `found` is false and the range is the wanted one, unchanged.
struct SearchCase {
    const char* what;
    std::vector<PageRect> occupied;
    PageRect page;
    PageRect block;
    FreePlace expected;
};

TEST(SignatureGeometryTest, FreePlaceSearch) {
    // Candidates go up from the wanted place in steps of 14 pt. Five steps take 697 to 627, where
    // the block ends at 687, above the text at 690; after four it would end at 701. The highest
    // candidate on A4 is 431, as 417 would lie above the middle of the page, 421. The same limit
    // decides the short pages: 135 lies above the middle of 280, while 145 is exactly the middle
    // of 290.
    const SearchCase cases[] = {
        {"empty page", {}, A4, {340, 697, 510, 757}, {697, 757, true}},
        {"block ending at the top edge only touches",
         {{300, 600, 560, 697}},
         A4,
         {340, 697, 510, 757},
         {697, 757, true}},
        {"corner contact only touches", {{510, 757, 600, 800}}, A4, {340, 697, 510, 757}, {697, 757, true}},
        {"five steps up", {{300, 690, 560, 760}}, A4, {340, 697, 510, 757}, {627, 687, true}},
        {"full page", {{72, 72, 523, 770}}, A4, {340, 697, 510, 757}, {697, 757, false}},
        {"block beside the text", {{0, 600, 339, 800}}, A4, {340, 697, 510, 757}, {697, 757, true}},
        {"page below 290 pt has no candidate", {}, {0, 0, 595, 280}, {340, 135, 510, 195}, {135, 195, false}},
        {"page of 290 pt has one", {}, {0, 0, 595, 290}, {340, 145, 510, 205}, {145, 205, true}},
        {"last candidate at 431", {{0, 440, 595, 842}}, A4, {340, 697, 510, 757}, {697, 757, false}},
        {"highest candidate is free", {{0, 500, 595, 842}}, A4, {340, 697, 510, 757}, {431, 491, true}},
    };
    for (const auto& c : cases) {
        // The arguments go x0, x1, y0, y1, which is not the order of PageRect; the compiler would
        // not notice a swap.
        const FreePlace place =
            _find_free_signature_y(c.occupied, c.block.x0, c.block.x1, c.block.y0, c.block.y1, c.page);
        EXPECT_EQ(place.y0, c.expected.y0) << c.what;
        EXPECT_EQ(place.y1, c.expected.y1) << c.what;
        EXPECT_EQ(place.found, c.expected.found) << c.what;
    }
}

TEST(SignatureGeometryTest, Descriptions) {
    // The distance runs from the block's top edge to the page bottom: 842 - 697 = 145 pt, and at
    // 28.3465 pt per cm that is 5.1 cm.
    EXPECT_EQ(_describe_position("unten-rechts", 697, 842, false),
              "im rechten Bereich, etwa 5.1 cm vom unteren Seitenrand entfernt");
    EXPECT_EQ(_describe_position("unten-mitte", 627, 842, false),
              "im mittleren Bereich, etwa 7.6 cm vom unteren Seitenrand entfernt");
    EXPECT_EQ(_describe_position("unten-links", 697, 842, false),
              "im linken Bereich, etwa 5.1 cm vom unteren Seitenrand entfernt");
    // A position that is none of the three known ones gets the wording for the right-hand side.
    EXPECT_EQ(_describe_position("oben", 697, 842, false),
              "im rechten Bereich, etwa 5.1 cm vom unteren Seitenrand entfernt");
    // On a lengthened page the text names the 100 pt that were added, 3.5 cm, instead of the
    // distance from the bottom.
    EXPECT_EQ(_describe_position("unten-rechts", 797, 942, true),
              "im neu angefügten Bereich am Ende der Seite, rechten Seite (die Seite wurde um etwa 3.5 cm verlängert, "
              "damit die Stelle garantiert frei ist)");
    // One decimal is kept even when it is zero, with a point although the sentences are German.
    EXPECT_EQ(centimetres(283.465), "10.0");
    EXPECT_EQ(centimetres(0), "0.0");
}

TEST(SignSummaryTest, OneSentencePerPageUpToFiveThenGrouped) {
    const std::string usual = "im rechten Bereich, etwa 5.1 cm vom unteren Seitenrand entfernt";
    const std::string longer =
        "im neu angefügten Bereich am Ende der Seite, rechten Seite (die Seite wurde um etwa 3.5 cm verlängert, damit "
        "die Stelle garantiert frei ist)";
    // Builds results for pages 1 to `count`; the pages in `lengthened` get the long description
    // and the extended flag together, as the summary needs both to agree.
    auto results = [&](int count, std::vector<int> lengthened) {
        std::vector<PageResult> list;
        for (int page = 1; page <= count; ++page) {
            const bool extended = std::find(lengthened.begin(), lengthened.end(), page) != lengthened.end();
            list.push_back({page, extended ? longer : usual, extended});
        }
        return list;
    };
    const std::string grouped_longer =
        "war dort kein Platz, diese Seite(n) wurden am Ende um etwa 3.5 cm verlängert, dort befindet sich die "
        "Einfügung.";
    EXPECT_EQ(sign_summary({}), "");
    EXPECT_EQ(sign_summary(results(1, {})), "Seite 1: " + usual + ".");
    // Five pages are the last count that gets a sentence each; the six pages below are already
    // grouped.
    EXPECT_EQ(sign_summary(results(5, {2})), "Seite 1: " + usual + ". Seite 2: " + longer + ". Seite 3: " + usual +
                                                 ". Seite 4: " + usual + ". Seite 5: " + usual + ".");
    // Eight pages less the two lengthened ones leave the 6 in the first sentence.
    EXPECT_EQ(sign_summary(results(8, {3, 7})), "Auf 6 Seite(n) wurde die übliche Position verwendet: " + usual +
                                                    ". Auf Seite(n) 3, 7 " + grouped_longer);
    EXPECT_EQ(sign_summary(results(6, {})), "Auf 6 Seite(n) wurde die übliche Position verwendet: " + usual + ".");
    // With no page at the usual place, the sentence about it is left out rather than saying 0
    // pages.
    EXPECT_EQ(sign_summary(results(6, {1, 2, 3, 4, 5, 6})), "Auf Seite(n) 1, 2, 3, 4, 5, 6 " + grouped_longer);
}

// A thousand pages are said as a count with the first few, not number by number.
TEST(SignSummaryTest, LongListsAreSaidAsACountWithTheirFirstPages) {
    const std::string low = "im rechten Bereich, etwa 5.1 cm vom unteren Seitenrand entfernt";
    const std::string high = "im rechten Bereich, etwa 8.1 cm vom unteren Seitenrand entfernt";
    const std::string strip = "im neu angefügten Bereich am Ende der Seite";
    std::vector<PageResult> results;
    for (int page = 1; page <= 1000; ++page) {
        // Every seventh page and the one after it higher up, every hundredth lengthened.
        const bool high_up = page % 7 == 1 || page % 7 == 2;
        results.push_back({page, page % 100 == 0 ? strip : high_up ? high : low, page % 100 == 0});
    }
    const std::string summary = sign_summary(results);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix. The high group comes first because page 1 is in it.
    EXPECT_EQ(summary.rfind("Auf 283 Seiten, darunter 1, 2 und 8: " + high + "; auf 707 Seiten, darunter 3, 4 und 5: " +
                                low + ". Auf 10 Seiten, darunter 100, 200 und 300, war dort kein Platz",
                            0),
              0u)
        << summary;
    EXPECT_LT(summary.size(), 400u);
}

TEST(SignSummaryTest, DifferingPlacesAreNamedPageByPage) {
    const std::string low = "im rechten Bereich, etwa 5.1 cm vom unteren Seitenrand entfernt";
    const std::string high = "im rechten Bereich, etwa 8.1 cm vom unteren Seitenrand entfernt";
    const std::string strip =
        "im neu angefügten Bereich am Ende der Seite, rechten Seite (die Seite wurde um etwa 3.5 cm verlängert, damit "
        "die Stelle garantiert frei ist)";
    // Both lists have more than five results, so they are grouped, here by description. In the
    // second, pages 9, 7 and 8 arrive out of order and still become 7-9, while the group with page
    // 2, first in the list, leads.
    const struct {
        std::vector<PageResult> results;
        std::string summary;
    } cases[] = {
        {{{1, low, false}, {2, low, false}, {3, low, false}, {4, low, false}, {5, low, false}, {6, high, false}},
         "Auf Seite(n) 1-5: " + low + "; auf Seite 6: " + high + "."},
        {{{2, high, false}, {9, low, false}, {3, high, false}, {4, strip, true}, {7, low, false}, {8, low, false},
          {10, high, false}},
         "Auf Seite(n) 2-3,10: " + high + "; auf Seite(n) 7-9: " + low +
             ". Auf Seite 4 war dort kein Platz, diese Seite(n) wurden am Ende um etwa 3.5 cm verlängert, dort "
             "befindet sich die Einfügung."},
    };
    for (const auto& c : cases) EXPECT_EQ(sign_summary(c.results), c.summary);
}

TEST(PageListTextTest, RunsBecomeRanges) {
    EXPECT_EQ(format_page_list({}), "");
    EXPECT_EQ(format_page_list({4}), "4");
    // A run of two is already written as a range, and no blank follows the comma.
    EXPECT_EQ(format_page_list({1, 2, 3, 5, 7, 8}), "1-3,5,7-8");
}

TEST(SignatureChecksTest, RefusalsComeInTheirOrderBeforeAnyFileIsOpened) {
    // The capabilities are shared by the whole process, so the value found here is put back at the
    // end for the tests that follow.
    const bool saved = capabilities().mupdf;
    // No such file exists, so an attempt to open it before the checks would give another message
    // than the expected ones.
    const std::string missing = "/nicht/da.pdf";
    // `none` is an argument left out, `empty` one that is given but holds no text; the second case
    // needs both to count as missing.
    const std::optional<std::string> none, empty = std::string(), date = std::string("1.1.2027"),
                                           image = std::string("sig.png"), name = std::string("Anna");
    struct Case {
        bool mupdf;
        std::vector<int> pages;
        std::optional<std::string> date, image, name;
        std::string message;
    };
    // The first two cases break several rules at once and so fix the order: the missing component
    // is reported before the missing content, and that before the missing page.
    const Case cases[] = {
        {false, {}, none, none, none, missing_component_message("MuPDF")},
        {true,
         {},
         none,
         empty,
         empty,
         "Bitte mindestens ein Datum, eine Unterschrift-Bilddatei oder einen Namen für die Unterschrift angeben."},
        {true,
         {1},
         date,
         image,
         name,
         "Bitte entweder eine Unterschrift-Bilddatei ODER einen Namen für die Schreibschrift-Unterschrift angeben, "
         "nicht beides."},
        {true, {}, date, none, none, "Es wurde keine Zielseite ausgewählt."},
    };
    for (const auto& c : cases) {
        test_support::set_mupdf_available(c.mupdf);
        try {
            sign_pdf(missing, "/tmp/nie.pdf", c.pages, c.date, c.image, c.name);
            // A non-fatal failure lets the loop go on and the capability still be restored below.
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const OperationError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    test_support::set_mupdf_available(saved);
}

}  // namespace
}  // namespace ferolin
