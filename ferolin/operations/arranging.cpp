/*
 * Builds page orders as plain lists of numbers and hands them to a DocumentAssembler, which writes
 * the new PDF. Orders count pages from 1 and use 0 for an empty back; they are turned into 0-based
 * indexes just before the assembler arranges them. For a duplex scan the page counts are checked
 * first, then the order is worked out from the counts alone, so no page content is looked at. The
 * same order list later feeds the preview and status sentences, which rely on its front, back,
 * front, back layout.
 */
#include "ferolin/operations/arranging.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_lists.h"
#include "ferolin/qpdf/assembly.h"

namespace ferolin {
namespace {

// The pages of `order` (1-based), each once and ascending, as 0-based indexes.
std::vector<int> pages_used(const std::vector<int>& order) {
    std::vector<int> used;
    for (int page : order) used.push_back(page - 1);
    std::sort(used.begin(), used.end());
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    used.erase(std::unique(used.begin(), used.end()), used.end());
    return used;
}

// The indexes of all pages of `source`.
std::vector<int> every_page(const SourceDocument& source) {
    std::vector<int> indexes(source.page_count());
    std::iota(indexes.begin(), indexes.end(), 0);
    return indexes;
}

std::string pages_word(int count) {
    return std::to_string(count) + (count == 1 ? " Seite" : " Seiten");
}

}  // namespace

void arrange_pages(const std::string& input_path, const std::string& output_path, const std::vector<int>& order,
                   Job* job) {
    SourceDocument source(input_path);
    const int count = source.page_count();
    if (order.empty()) throw InvalidInputError("Bitte die neue Reihenfolge eingeben, z. B. 1-3,10,4-9");
    for (int page : order) {
        // Must run before the lookup below: `position[page - 1]` would quietly insert 0 for an
        // unknown page and so pick the first appended page.
        if (page < 1 || page > count)
            throw InvalidInputError("Seite " + std::to_string(page) + " existiert nicht. Die Datei hat " +
                                    std::to_string(count) + " Seiten.");
    }
    const std::vector<int> used = pages_used(order);
    // Each page is appended once, even if the order repeats it, and the order is then restated in
    // places among the appended pages. For 5,2,5 the used indexes are 1 and 4, at places 0 and 1,
    // which gives the arrangement 1,0,1.
    std::map<int, int> position;  // page index: its place among the pages appended
    for (std::size_t i = 0; i < used.size(); ++i) position[used[i]] = static_cast<int>(i);
    std::vector<int> arranged;
    arranged.reserve(order.size());
    for (int page : order) arranged.push_back(position[page - 1]);
    DocumentAssembler assembler;
    assembler.append(source, used);
    assembler.arrange(arranged);
    assembler.write(output_path, job);
}

std::vector<int> reversed_order(int page_count) {
    std::vector<int> order;
    for (int page = page_count; page >= 1; --page) order.push_back(page);
    return order;
}

namespace {

// How many front and back sides the scan holds, whether they come from one file or two.
struct Sheets {
    int fronts;
    int backs;
};

// With one file `back_pages` is ignored and the single count is split: 7 pages give 4 fronts and 3
// backs.
Sheets sheets_of(const DuplexScan& scan, int front_pages, int back_pages) {
    // In one file, the first half (rounded up) are the fronts.
    if (!scan.backs_path) return {(front_pages + 1) / 2, front_pages / 2};
    return {front_pages, back_pages};
}

}  // namespace

bool only_last_back_missing(const DuplexScan& scan, int front_pages, int back_pages) {
    const Sheets sheets = sheets_of(scan, front_pages, back_pages);
    return sheets.backs == sheets.fronts - 1;
}

std::optional<std::string> duplex_mismatch(const DuplexScan& scan, int front_pages, int back_pages) {
    const Sheets sheets = sheets_of(scan, front_pages, back_pages);
    // One back too few passes only with `blank_last_back`; more backs than fronts is refused in
    // either case.
    if (sheets.backs == sheets.fronts || (scan.blank_last_back && sheets.backs == sheets.fronts - 1)) return std::nullopt;
    // In one file the halves differ only when the page count is odd, so the count alone explains
    // the mismatch.
    if (!scan.backs_path)
        return "Die Datei " + quoted_name(scan.fronts_path) + " hat " + pages_word(front_pages) +
               ", eine ungerade Zahl: Zu jeder Vorderseite gehört eine Rückseite.";
    return "Die Vorderseiten in " + quoted_name(scan.fronts_path) + " sind " + pages_word(front_pages) +
           ", die Rückseiten in " + quoted_name(*scan.backs_path) + " " + pages_word(back_pages) +
           ": Zu jeder Vorderseite gehört eine Rückseite.";
}

std::vector<int> duplex_order(const DuplexScan& scan, int front_pages, int back_pages) {
    if (const auto mismatch = duplex_mismatch(scan, front_pages, back_pages)) {
        // A scan lacking just its last back gets here only while `blank_last_back` is off, so the
        // message can offer the empty page as a way out.
        throw InvalidInputError(*mismatch + (only_last_back_missing(scan, front_pages, back_pages)
                                                 ? " Fehlt nur die Rückseite des letzten Blattes, lässt sie sich als "
                                                   "leere Seite ergänzen."
                                                 : " Bitte prüfen Sie, ob die richtigen Dateien gewählt sind."));
    }
    const Sheets sheets = sheets_of(scan, front_pages, back_pages);
    std::vector<int> order;
    for (int sheet = 0; sheet < sheets.fronts; ++sheet) {
        order.push_back(sheet + 1);
        // After the check above this can only be the last sheet, and only with `blank_last_back`
        // set.
        if (sheet >= sheets.backs) {
            order.push_back(0);
            continue;
        }
        // Turned over, the stack gives the last sheet's back first.
        const int back = scan.backs_forward ? sheet : sheets.backs - 1 - sheet;
        // Backs are numbered on from the fronts. With 3 fronts and 3 backs the turned stack gives
        // 1,6,2,5,3,4, and `backs_forward` gives 1,4,2,5,3,6. With 2 backs and the last one blank,
        // the turned stack gives 1,5,2,4,3,0.
        order.push_back(sheets.fronts + back + 1);
    }
    return order;
}

std::vector<int> collate_duplex(const DuplexScan& scan, const std::string& output_path, Job* job) {
    SourceDocument fronts(scan.fronts_path);
    std::optional<SourceDocument> backs;
    if (scan.backs_path) backs.emplace(*scan.backs_path);
    // Throws on a mismatch, before anything is assembled or written.
    const std::vector<int> order = duplex_order(scan, fronts.page_count(), backs ? backs->page_count() : 0);
    DocumentAssembler assembler;
    assembler.append(fronts, every_page(fronts));
    // The backs must be appended after the fronts, because the order numbers them from the end of
    // the fronts file.
    if (backs) assembler.append(*backs, every_page(*backs));
    std::vector<int> arranged;
    // 0 has to be caught before subtracting, as it stands for an empty page and not for a page
    // number.
    for (int page : order) arranged.push_back(page == 0 ? DocumentAssembler::BLANK_PAGE : page - 1);
    assembler.arrange(arranged);
    assembler.write(output_path, job);
    return order;
}

std::string order_preview(const std::vector<int>& order) {
    return std::to_string(order.size()) + " Seiten in neuer Reihenfolge: " + describe_page_order(order);
}

std::string duplex_preview(const DuplexScan& scan, const std::vector<int>& order) {
    std::vector<int> fronts, backs;
    // Relies on duplex_order() adding exactly two entries per sheet: even positions are fronts,
    // odd ones backs.
    for (std::size_t i = 0; i < order.size(); ++i) (i % 2 == 0 ? fronts : backs).push_back(order[i]);
    const int sheets = static_cast<int>(fronts.size());
    bool blank = false;
    std::vector<int> numbered;
    for (int back : backs) {
        if (back == 0) {
            blank = true;
            continue;
        }
        // With two files the fronts file has one page per sheet, so subtracting the sheets gives
        // the page number within the backs file: with 10 sheets, 20 becomes 10.
        numbered.push_back(scan.backs_path ? back - sheets : back);
    }
    std::string text = std::to_string(sheets) + (sheets == 1 ? " Blatt" : " Blätter") +
                       ", Vorder- und Rückseiten im Wechsel: Vorderseiten " + describe_page_order(fronts, 3);
    // Left out when there is no scanned back to name, as for a single sheet whose back is blank.
    if (!numbered.empty())
        text += ", Rückseiten " + describe_page_order(numbered, 3) + (scan.backs_path ? " der Rückseiten-Datei" : "");
    if (blank) text += ", die letzte Rückseite leer";
    return text;
}

std::string arrange_status(const std::vector<int>& order, const std::string& output_path) {
    return "Erfolg: " + order_preview(order) + ", gespeichert unter " + output_path;
}

std::string collate_status(const std::vector<int>& order, const std::string& output_path) {
    const auto blanks = std::count(order.begin(), order.end(), 0);
    // The total includes an inserted empty page, so it is the page count of the written file and
    // not of the scan.
    std::string status = "Erfolg: Duplex-Scan zusammengeführt, " + std::to_string(order.size()) +
                         " Seiten, Vorder- und Rückseiten abwechselnd";
    if (blanks > 0) status += ", die letzte Rückseite leer";
    return status + ", gespeichert unter " + output_path;
}

}  // namespace ferolin
