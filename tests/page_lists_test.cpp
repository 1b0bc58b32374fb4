/*
 * Checks how typed page numbers become lists of pages, mostly by tables that pair a text with
 * either the expected pages or the exact German refusal. Page lists come out sorted and without
 * repeats, page orders exactly as written, and targets for signing as a word, a number or a list.
 * One test runs the parser in child processes with little memory, to show that a huge range is
 * refused before it is expanded.
 */
#include "ferolin/operations/page_lists.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>

#include <gtest/gtest.h>

#include "ferolin/operations/conventions.h"
#include "support/fixtures.h"

namespace ferolin {
namespace {

// One row for parse_page_list or parse_page_order. An empty `error` marks a success, so a text
// like "," that yields no pages without a refusal needs both `pages` and `error` empty.
struct PageListCase {
    std::string text;
    int max_page;
    std::vector<int> pages;  // expected result when `error` is empty
    std::string error;
};

const std::string EMPTY = "Bitte Seitenzahlen eingeben, z. B. 1,3,5-8";
// Takes the page as text, since some rows name numbers that fit no integer type and must appear in
// the message digit for digit.
std::string outside(const std::string& page, int max) {
    return "Seite " + page + " liegt außerhalb des gültigen Bereichs (1-" + std::to_string(max) + ").";
}

TEST(ParsePageListTest, Table) {
    // A no-break space in UTF-8, two bytes that a byte-wise test for ASCII spaces would not
    // recognise. The parser is expected to trim it like a blank.
    const std::string nbsp = "\xc2\xa0";
    // In a range the lowest page outside is reported, whichever way it is written: "9-12" with 10
    // pages names 11, "20-30" names 20, and a 30-digit number down to 1 again names 11. A single
    // number is named itself, without leading zeros. Parts are checked for form before range, so
    // "99,x" complains about x.
    const PageListCase cases[] = {
        {"1,3,5-8", 10, {1, 3, 5, 6, 7, 8}, ""},
        {" 8-5 , 2 ,, 2 ", 10, {2, 5, 6, 7, 8}, ""},
        {"5 - 8", 10, {5, 6, 7, 8}, ""},
        {"+2", 10, {2}, ""},
        {"007", 10, {7}, ""},
        {"1-10,3-4,2", 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, ""},
        {nbsp + "3" + nbsp + "," + nbsp + "4\t\n", 10, {3, 4}, ""},
        {",", 10, {}, ""},
        {" , ,", 0, {}, ""},
        {"", 10, {}, EMPTY},
        {"  \t" + nbsp, 10, {}, EMPTY},
        {"0", 10, {}, outside("0", 10)},
        {"11", 10, {}, outside("11", 10)},
        {"9-12", 10, {}, outside("11", 10)},
        {"00-3", 10, {}, outside("0", 10)},
        {"1", 0, {}, outside("1", 0)},
        {"-3", 10, {}, "Ungültige Zahl im Bereich: -3"},
        {"3-", 10, {}, "Ungültige Zahl im Bereich: 3-"},
        {" 1-2-3 ", 10, {}, "Ungültiger Bereich: 1-2-3"},
        {"1--3", 10, {}, "Ungültiger Bereich: 1--3"},
        {"3 4", 10, {}, "Ungültige Seitenzahl: 3 4"},
        {"5\xe2\x80\x93"
         "8",
         10,
         {},
         "Ungültige Seitenzahl: 5\xe2\x80\x93"
         "8"},
        {"1;2", 10, {}, "Ungültige Seitenzahl: 1;2"},
        {"99,x", 10, {}, "Ungültige Seitenzahl: x"},
        {"+-3", 10, {}, "Ungültige Zahl im Bereich: +-3"},
        {"++3", 10, {}, "Ungültige Seitenzahl: ++3"},
        {"1-999999999999", 10, {}, outside("11", 10)},
        {"999999999999999999999999999999-1", 10, {}, outside("11", 10)},
        {"999999999999999999999999999999", 10, {}, outside("999999999999999999999999999999", 10)},
        {"20-30", 10, {}, outside("20", 10)},
        // Numbers whose tenfold no longer fits a 64-bit integer must not wrap around to a small page.
        {"92233720368547758083", 10, {}, outside("92233720368547758083", 10)},
        {"3,18446744073709551619", 10, {}, outside("18446744073709551619", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: '" + c.text + "'");
        if (c.error.empty()) {
            EXPECT_EQ(parse_page_list(c.text, c.max_page), c.pages);
            continue;
        }
        try {
            parse_page_list(c.text, c.max_page);
            ADD_FAILURE() << "no failure";
        } catch (const InvalidInputError& error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

// A new order keeps the order written: backward ranges, repeats; refusals as for page lists,
// and an order too long to be meant.
TEST(ParsePageOrderTest, Table) {
    // Here " 3 - 2 , 2 ,, 5" stays 3, 2, 2, 5, where a page list would give 2, 3, 5. The last row
    // counts 100000 + 1 pages and so passes the longest order allowed by one. "12-1" names 11, as
    // in a page list, though 12 is written first.
    const PageListCase cases[] = {
        {"1-3,10,4-9", 10, {1, 2, 3, 10, 4, 5, 6, 7, 8, 9}, ""},
        {"10-1", 10, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, ""},
        {"1,1,2", 10, {1, 1, 2}, ""},
        {" 3 - 2 , 2 ,, 5", 10, {3, 2, 2, 5}, ""},
        {"7", 10, {7}, ""},
        {"", 10, {}, "Bitte die neue Reihenfolge eingeben, z. B. 1-3,10,4-9"},
        {"0", 10, {}, outside("0", 10)},
        {"10-11", 10, {}, outside("11", 10)},
        {"12-1", 10, {}, outside("11", 10)},
        {"3-", 10, {}, "Ungültige Zahl im Bereich: 3-"},
        {"1;2", 10, {}, "Ungültige Seitenzahl: 1;2"},
        {"1-100000,1", 100000, {}, "Die neue Reihenfolge wäre mit mehr als 100000 Seiten zu lang."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: '" + c.text + "'");
        if (c.error.empty()) {
            EXPECT_EQ(parse_page_order(c.text, c.max_page), c.pages);
        } else {
            EXPECT_EQ(test_support::failure_of([&] { parse_page_order(c.text, c.max_page); }), c.error);
        }
    }
    // Three or more neighbours, up or down, are joined by "bis", two are not, and 0 is read as an
    // empty page. The cut comes after twelve parts, not twelve pages: the fourth order has 14
    // pages but ten parts and is told in full, the fifth has 14 parts and ends in "…".
    const std::pair<std::vector<int>, const char*> spoken[] = {
        {{1, 2, 3, 10, 4, 5, 6, 7, 8, 9}, "1 bis 3, 10, 4 bis 9"},
        {{10, 9, 8, 1, 1, 2}, "10 bis 8, 1, 1, 2"},
        {{1, 6, 2, 5, 3, 0}, "1, 6, 2, 5, 3, leere Seite"},
        {{1, 9, 2, 8, 3, 7, 4, 6, 5, 10, 11, 12, 13, 14}, "1, 9, 2, 8, 3, 7, 4, 6, 5, 10 bis 14"},
        {{1, 20, 2, 19, 3, 18, 4, 17, 5, 16, 6, 15, 7, 14}, "1, 20, 2, 19, 3, 18, 4, 17, 5, 16, 6, 15 …"},
    };
    for (const auto& [order, text] : spoken) EXPECT_EQ(describe_page_order(order), text);
}

// A range of 2^31 pages is refused without being listed first: in a child that may take only
// 256 MB more memory, listing it (8 GB) would fail for want of memory instead.
TEST(ParsePageListTest, HugeRangesFailWithoutBeingListed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit leaves";
#endif
    // The first and third end at the largest 32-bit int, written forward and backward. The second
    // ends at 2^64, one more than an unsigned 64-bit integer can hold.
    for (const char* text : {"1-2147483647", "1-18446744073709551616", "2147483647-1"}) {
        SCOPED_TRACE(text);
        // The memory limit is set in a child, as it would otherwise stay in force for all later
        // tests in this process.
        const pid_t child = ::fork();
        if (child == 0) {
            long pages_mapped = 0;
            std::ifstream("/proc/self/statm") >> pages_mapped;
            // The first number in statm is the size of the address space in pages. Times the page
            // size it gives what is already in use, and 256 << 20 adds 256 MiB to that.
            const rlim_t allowed = static_cast<rlim_t>(pages_mapped) * ::sysconf(_SC_PAGESIZE) + (256u << 20);
            const rlimit limit{allowed, allowed};
            ::setrlimit(RLIMIT_AS, &limit);
            try {
                parse_page_list(text, 100000);
            } catch (const InvalidInputError&) {
                std::_Exit(0);
            } catch (const std::bad_alloc&) {
                // 2 means that memory ran out, so the range was listed after all. 3 covers another
                // exception or none, and only 0 passes.
                std::_Exit(2);
            } catch (...) {
            }
            std::_Exit(3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
}

TEST(ResolveSignTargetPagesTest, Table) {
    // The word "alle" stands for all pages and gives an empty result, not a refusal, for a
    // document of zero pages. Other texts are read as page lists.
    EXPECT_EQ(resolve_sign_target_pages(std::string("alle"), 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(resolve_sign_target_pages(std::string("alle"), 0), std::vector<int>{});
    EXPECT_EQ(resolve_sign_target_pages(4LL, 10), std::vector<int>{4});
    EXPECT_EQ(resolve_sign_target_pages(std::string("2-3"), 10), (std::vector<int>{2, 3}));
    // The word counts only in exactly this form: "Alle" and " alle" are taken for page numbers and
    // refused, the latter quoted without its blank. Plain numbers meet the same range check as
    // lists.
    const std::pair<SignTarget, std::string> failures[] = {
        {std::string("Alle"), "Ungültige Seitenzahl: Alle"},
        {std::string(" alle"), "Ungültige Seitenzahl: alle"},
        {11LL, outside("11", 10)},
        {0LL, outside("0", 10)},
    };
    for (const auto& [target, message] : failures) {
        try {
            resolve_sign_target_pages(target, 10);
            ADD_FAILURE() << message;
        } catch (const InvalidInputError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

}  // namespace
}  // namespace ferolin
