// Page lists: user text such as "1,3,5-8" turned into sorted, distinct 1-based page numbers.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace ferolin {

inline constexpr const char* SIGNATURE_TARGET_ALL = "alle";

// Reads `text` (parts separated by commas, ranges with one hyphen, white space around parts
// and numbers ignored) and checks every page against 1..max_page. Returns the pages in
// ascending order, each once. Throws InvalidInputError with the German message for the
// first unreadable part, or for a page outside the document once all parts were read.
// Ranges are never enumerated before they are known to lie inside the document.
std::vector<int> parse_page_list(const std::string& text, int max_page);

// Reads a new order of pages: parts as in parse_page_list(), each taken in the order written, a
// range running backwards where its first page is the larger ("10-1"), pages as often as they
// are named ("1,1,2"). At most MAX_ORDERED_PAGES pages in all; ranges are counted, never
// enumerated, before the whole list is known to be sound.
inline constexpr long long MAX_ORDERED_PAGES = 100000;
std::vector<int> parse_page_order(const std::string& text, int max_page);

// The order spoken: runs of three or more pages as ranges, the rest one by one, "1 bis 3, 10, 4
// bis 9"; 0 is an empty page ("leere Seite"); a long order is cut after `most_parts` parts with " …".
std::string describe_page_order(const std::vector<int>& pages, std::size_t most_parts = 12);

// The sign tab's target: "alle" (exactly) for every page, a single page number, or a
// page-list text.
using SignTarget = std::variant<std::string, long long>;
std::vector<int> resolve_sign_target_pages(const SignTarget& target, int total_pages);

// Ascending distinct pages written as a page list, runs as ranges: 1, 2, 3, 5 gives "1-3,5".
std::string format_page_list(const std::vector<int>& pages);

// `text` without leading and trailing white space (ASCII and Unicode, no-break space too).
std::string trim_white_space(const std::string& text);

}  // namespace ferolin
