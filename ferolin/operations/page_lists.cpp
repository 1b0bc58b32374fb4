/*
 * Turns text such as 1,3,5-8 into page numbers counted from 1, and page numbers back into text.
 * The text is trimmed, cut at commas, read into ranges and checked against the page count before
 * it is expanded; that order matters, because an unchecked bound can be far too large to list or
 * to fit an int. Lists for selecting pages come out sorted and without repeats, while lists for a
 * new order keep direction and repeats. Input that breaks the rules throws InvalidInputError with
 * a message for the user.
 */
#include "ferolin/operations/page_lists.h"

#include <algorithm>
#include <optional>

#include "ferolin/operations/conventions.h"

namespace ferolin {
namespace {

// Length of the UTF-8 white-space character at the start of `text`, or 0.
std::size_t white_space_at(const std::string& text, std::size_t position) {
    // Reading past the end gives 0, which matches none of the bytes below, so a character cut off
    // at the end is not taken for white space.
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned first = byte(position);
    if (first == ' ' || (first >= 0x09 && first <= 0x0d) || (first >= 0x1c && first <= 0x1f)) return 1;
    if (first == 0xc2 && (byte(position + 1) == 0x85 || byte(position + 1) == 0xa0)) return 2;
    if (first == 0xe1 && byte(position + 1) == 0x9a && byte(position + 2) == 0x80) return 3;  // U+1680
    if (first == 0xe2) {
        const unsigned second = byte(position + 1), third = byte(position + 2);
        if (second == 0x80 && ((third >= 0x80 && third <= 0x8a) || third == 0xa8 || third == 0xa9 || third == 0xaf))
            return 3;
        if (second == 0x81 && third == 0x9f) return 3;  // U+205F
    }
    if (first == 0xe3 && byte(position + 1) == 0x80 && byte(position + 2) == 0x80) return 3;  // U+3000
    return 0;
}

// Length of the UTF-8 white-space character that ends at `end` (exclusive), or 0.
std::size_t white_space_before(const std::string& text, std::size_t end) {
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        // The length must fit exactly, so that the character ends at `end`. For a no-break space,
        // C2 A0, the lone A0 matches nothing and the two bytes together match with length 2.
        if (white_space_at(text, end - length) == length) return length;
    }
    return 0;
}

std::string message(const char* pattern, const std::string& argument) {
    return pattern + argument;
}

std::string out_of_range_message(const std::string& page, int max_page) {
    return "Seite " + page + " liegt außerhalb des gültigen Bereichs (1-" + std::to_string(max_page) + ").";
}

// A whole number as written: the value, saturated far above any page count, and its digits
// without sign and leading zeros for the messages.
struct Number {
    long long value;
    std::string digits;
};

constexpr long long SATURATED = 1'000'000'000'000'000'000LL;

std::optional<Number> read_whole_number(const std::string& raw) {
    std::string text = trim_white_space(raw);
    // One plus sign directly before the digits is accepted: +5 reads as 5, while ++5 and a lone +
    // are refused.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto first_nonzero = text.find_first_not_of('0');
    // 007 becomes 7, and 000 becomes 0 rather than an empty text.
    std::string digits = first_nonzero == std::string::npos ? "0" : text.substr(first_nonzero);
    long long value = 0;
    for (char c : digits) {
        // Tested before multiplying: a value below a tenth of the limit stays below the limit
        // after one more digit, so nothing overflows. Numbers of up to 18 digits are exact; a 19th
        // digit saturates.
        if (value >= SATURATED / 10) {
            value = SATURATED;
            break;
        }
        value = value * 10 + (c - '0');
    }
    return Number{value, digits};
}

struct Range {
    Number first;
    Number last;
};

// Returns one piece more than there are separators, empty ones included: 1,,2 gives three pieces,
// and 5- gives 5 and an empty text.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t cut; (cut = text.find(separator, start)) != std::string::npos; start = cut + 1) {
        pieces.push_back(text.substr(start, cut - start));
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

Range read_part(const std::string& part, bool keep_direction = false) {
    if (part.find('-') == std::string::npos) {
        const auto page = read_whole_number(part);
        if (!page) throw InvalidInputError(message("Ungültige Seitenzahl: ", part));
        return {*page, *page};
    }
    const auto bounds = split(part, '-');
    // 1-2-3 has three pieces and is refused here. A missing bound, as in -5 or 5-, passes this
    // test and fails as a number below.
    if (bounds.size() != 2) throw InvalidInputError(message("Ungültiger Bereich: ", part));
    auto first = read_whole_number(bounds[0]);
    auto last = read_whole_number(bounds[1]);
    if (!first || !last) throw InvalidInputError(message("Ungültige Zahl im Bereich: ", part));
    // 8-5 means 5-8 in a page list; for a page order the descending direction is kept.
    if (first->value > last->value && !keep_direction) std::swap(first, last);
    return {*first, *last};
}

// Throws the range message when part of `range` lies outside 1..max_page.
void check_inside(Range range, int max_page) {
    // The range is a copy, so putting the bounds in ascending order leaves the caller's direction
    // alone.
    if (range.first.value > range.last.value) std::swap(range.first, range.last);
    if (range.first.value < 1) throw InvalidInputError(out_of_range_message(range.first.digits, max_page));
    if (range.last.value > max_page) {
        // Names the lowest page that does not exist. With 10 pages, 12-15 reports 12 as typed, and
        // 8-15 reports 11.
        const std::string page = range.first.value > max_page ? range.first.digits : std::to_string(max_page + 1LL);
        throw InvalidInputError(out_of_range_message(page, max_page));
    }
}

}  // namespace

std::string trim_white_space(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        const std::size_t length = white_space_at(text, begin);
        if (length == 0) break;
        begin += length;
    }
    while (end > begin) {
        // Stops at `begin`, so a text of white space alone ends up empty.
        const std::size_t length = white_space_before(text, end);
        if (length == 0) break;
        end -= length;
    }
    return text.substr(begin, end - begin);
}

namespace {

// The parts of a page list, read in order; `empty_message` refuses a text without any.
std::vector<Range> read_parts(const std::string& text, const char* empty_message, bool keep_direction) {
    const std::string trimmed = trim_white_space(text);
    if (trimmed.empty()) throw InvalidInputError(empty_message);
    std::vector<Range> ranges;
    for (const auto& raw_part : split(trimmed, ',')) {
        const std::string part = trim_white_space(raw_part);
        // Empty parts are skipped, so 1,,3 reads like 1,3.
        if (!part.empty()) ranges.push_back(read_part(part, keep_direction));
    }
    return ranges;
}

}  // namespace

std::vector<int> parse_page_list(const std::string& text, int max_page) {
    std::vector<Range> ranges = read_parts(text, "Bitte Seitenzahlen eingeben, z. B. 1,3,5-8", false);
    for (const auto& range : ranges) check_inside(range, max_page);

    // Every range now lies inside the document; joining them in order of their first page
    // lists each page once without ever revisiting a page.
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.first.value < b.first.value; });
    std::vector<int> pages;
    for (const auto& range : ranges) {
        // The last page listed is the highest so far, so a range starts after it when they
        // overlap. For 5-8,1-6 the sorted ranges are 1-6 and 5-8; the second starts at 7, giving 1
        // to 8. A range covered already adds nothing.
        const long long from =
            pages.empty() ? range.first.value : std::max<long long>(range.first.value, pages.back() + 1);
        for (long long page = from; page <= range.last.value; ++page) pages.push_back(static_cast<int>(page));
    }
    return pages;
}

std::vector<int> parse_page_order(const std::string& text, int max_page) {
    const std::vector<Range> ranges = read_parts(text, "Bitte die neue Reihenfolge eingeben, z. B. 1-3,10,4-9", true);
    long long total = 0;
    for (const auto& range : ranges) {
        check_inside(range, max_page);
        // Pages are counted in either direction, so 3-1 counts as 3. The limit is tested after
        // each range, before any memory is reserved, because repeated ranges can make the order
        // much longer than the document.
        total += std::max(range.first.value, range.last.value) - std::min(range.first.value, range.last.value) + 1;
        if (total > MAX_ORDERED_PAGES)
            throw InvalidInputError("Die neue Reihenfolge wäre mit mehr als " + std::to_string(MAX_ORDERED_PAGES) +
                                    " Seiten zu lang.");
    }
    std::vector<int> pages;
    pages.reserve(static_cast<std::size_t>(total));
    for (const auto& range : ranges) {
        const long long step = range.first.value <= range.last.value ? 1 : -1;
        for (long long page = range.first.value;; page += step) {
            pages.push_back(static_cast<int>(page));
            // The end is tested after the page is added, so one loop serves ascending, descending
            // and single-page ranges.
            if (page == range.last.value) break;
        }
    }
    return pages;
}

std::string describe_page_order(const std::vector<int>& pages, std::size_t most_parts) {
    std::string text;
    std::size_t parts = 0;
    for (std::size_t i = 0; i < pages.size(); ++parts) {
        // Reached while pages are still left, so a text with exactly `most_parts` parts gets no
        // ellipsis.
        if (parts == most_parts) return text + " …";
        std::size_t last = i;
        // The next page decides the direction: 3, 2, 1 is one descending run. A 0 stands for an
        // empty page and does not join a run.
        const int step = i + 1 < pages.size() && pages[i + 1] == pages[i] - 1 ? -1 : 1;
        while (last + 1 < pages.size() && pages[last + 1] > 0 && pages[last + 1] == pages[last] + step) ++last;
        if (!text.empty()) text += ", ";
        if (pages[i] == 0) {
            text += "leere Seite";
            ++i;
        } else if (last >= i + 2) {
            // Three or more pages make a range, while two are written singly and count as two
            // parts. Thus 1, 2, 3, 0, 7, 8 becomes "1 bis 3, leere Seite, 7, 8".
            text += std::to_string(pages[i]) + " bis " + std::to_string(pages[last]);
            i = last + 1;
        } else {
            text += std::to_string(pages[i]);
            ++i;
        }
    }
    return text;
}

std::vector<int> resolve_sign_target_pages(const SignTarget& target, int total_pages) {
    if (const auto* page = std::get_if<long long>(&target)) {
        // Compared as long long, before the number is narrowed to int.
        if (*page < 1 || *page > total_pages)
            throw InvalidInputError(out_of_range_message(std::to_string(*page), total_pages));
        return {static_cast<int>(*page)};
    }
    const auto& text = std::get<std::string>(target);
    if (text == SIGNATURE_TARGET_ALL) {
        // A negative count must not reach the vector's unsigned size, where it would become huge;
        // it gives an empty list instead.
        std::vector<int> pages(std::max(total_pages, 0));
        for (int i = 0; i < total_pages; ++i) pages[i] = i + 1;
        return pages;
    }
    return parse_page_list(text, total_pages);
}

// Joins ascending neighbours, here from two pages on: 1, 2, 4, 5, 6, 9 becomes 1-2,4-6,9, which
// parse_page_list() can read back. Descending pages are not joined.
std::string format_page_list(const std::vector<int>& pages) {
    std::string text;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t last = i;
        while (last + 1 < pages.size() && pages[last + 1] == pages[last] + 1) ++last;
        if (!text.empty()) text += ',';
        text += std::to_string(pages[i]);
        if (last > i) text += '-' + std::to_string(pages[last]);
        i = last + 1;
    }
    return text;
}

}  // namespace ferolin
