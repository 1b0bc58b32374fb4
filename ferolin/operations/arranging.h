// Pages in a new order: typed by the user, reversed, or the two sides of a duplex scan put
// together. The pages keep what belongs to them (bookmarks, tags, form fields, labels), as
// extracting keeps it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ferolin/base/job.h"

namespace ferolin {

// Writes the pages of `input_path` in `order` (1-based page numbers, each any number of times;
// see parse_page_order()) to `output_path`. Pages left out are dropped as by remove_pages().
void arrange_pages(const std::string& input_path, const std::string& output_path, const std::vector<int>& order,
                   Job* job = nullptr);

// The order that reverses `page_count` pages.
std::vector<int> reversed_order(int page_count);

// A duplex scan made on a feeder that reads one side: the fronts of all sheets, then their
// backs, in one file (fronts first) or in two.
struct DuplexScan {
    std::string fronts_path;
    std::optional<std::string> backs_path;  // none: the backs follow the fronts in fronts_path
    bool backs_forward = false;             // backs scanned first sheet first; usually the stack is turned over
    bool blank_last_back = false;           // the last sheet's back is missing: an empty page takes its place
};

// What is off with the page counts of a duplex scan, as the sentence the user hears; none when
// the scan can be put together.
std::optional<std::string> duplex_mismatch(const DuplexScan& scan, int front_pages, int back_pages);
// Whether all that is off is the missing back of the last sheet.
bool only_last_back_missing(const DuplexScan& scan, int front_pages, int back_pages);

// The pages in order, front and back of each sheet in turn: page numbers of the combined pages
// (the fronts file's, then the backs file's), 0 for an empty back. Refuses an odd page count, or
// files of unequal length, with a sentence that says what is off, unless one back is missing and
// `blank_last_back` allows for it.
std::vector<int> duplex_order(const DuplexScan& scan, int front_pages, int back_pages);

// Writes the collated scan to `output_path`; returns the order written (as duplex_order()).
std::vector<int> collate_duplex(const DuplexScan& scan, const std::string& output_path, Job* job = nullptr);

// "10 Seiten in neuer Reihenfolge: 1 bis 3, 10, 4 bis 9"
std::string order_preview(const std::vector<int>& order);
// A duplex order said before saving: "10 Blätter, Vorder- und Rückseiten im Wechsel: Vorderseiten
// 1 bis 10, Rückseiten 20 bis 11" (the backs numbered as in their own file when they have one).
std::string duplex_preview(const DuplexScan& scan, const std::vector<int>& order);
// The success lines of the window's status and of the CLI.
std::string arrange_status(const std::vector<int>& order, const std::string& output_path);
std::string collate_status(const std::vector<int>& order, const std::string& output_path);

}  // namespace ferolin
