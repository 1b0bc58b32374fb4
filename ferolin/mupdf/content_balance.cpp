/*
 * Reads a content stream token by token in one pass and keeps counts of what is open, without
 * interpreting operands. next_token() chooses by the first character and moves the shared position
 * past the token; bare words go on to word(), which updates the counts for operators. The first
 * token that does not fit ends the reading with false, and at the end every count must be back at
 * zero.
 */
#include "ferolin/mupdf/content_balance.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ferolin {
namespace {

// Every operator of a content stream but the inline image's (BI, ID, EI), in byte order.
constexpr std::array<std::string_view, 70> OPERATORS = {
    "\"",  "'",  "B",  "B*", "BDC", "BMC", "BT", "BX", "CS", "DP",  "Do",  "EMC", "ET", "EX",
    "F",   "G",  "J",  "K",  "M",   "MP",  "Q",  "RG", "S",  "SC",  "SCN", "T*",  "TD", "TJ",
    "TL",  "Tc", "Td", "Tf", "Tj",  "Tm",  "Tr", "Ts", "Tw", "Tz",  "W",   "W*",  "b",  "b*",
    "c",   "cm", "cs", "d",  "d0",  "d1",  "f",  "f*", "g",  "gs",  "h",   "i",   "j",  "k",
    "l",   "m",  "n",  "q",  "re",  "rg",  "ri", "s",  "sc", "scn", "sh",  "v",   "w",  "y",
};
// The binary search in word() would miss valid operators if an entry stood out of order. "B*"
// comes before "BDC" because '*' is a smaller byte than 'D'.
static_assert(std::is_sorted(OPERATORS.begin(), OPERATORS.end()));

bool is_white(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool is_delimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

bool is_regular(char c) {
    return !is_white(c) && !is_delimiter(c);
}

// Needs a word that is not empty, which holds because next_token() gets here only from a regular
// character. Numbers are judged by their first character alone.
bool is_operand_word(std::string_view word) {
    const char first = word.front();
    return (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.' || word == "true" ||
           word == "false" || word == "null";
}

// Reads the content once, keeping count of what is open.
class BalanceReader {
public:
    explicit BalanceReader(std::string_view content) : text_(content) {}

    bool closes_all() {
        while (at_ < text_.size()) {
            if (!next_token()) return false;
        }
        return nesting_ == 0 && saved_states_ == 0 && !in_text_ && marked_ == 0;
    }

private:
    bool next_token() {
        const char c = text_[at_];
        if (is_white(c)) return ++at_, true;
        switch (c) {
            case '%': return skip_comment();
            case '(': return skip_string();
            case '<':
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '<') return at_ += 2, ++nesting_, true;
                return skip_hex_string();
            case '>':
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '>' && nesting_ > 0) return at_ += 2, --nesting_, true;
                return false;
            case '[': return ++at_, ++nesting_, true;
            // Compares the count from before the decrement: a "]" with nothing open sees 0 and
            // fails. The count is then -1, which no longer matters because reading stops.
            case ']': return ++at_, nesting_-- > 0;
            // The name is skipped without going through word(), so /Q as an operand does not count
            // as the operator Q.
            case '/': return ++at_, skip_regular(), true;
            case ')':
            case '{':
            case '}': return false;
            default: return word(skip_regular());
        }
    }

    std::string_view skip_regular() {
        const std::size_t start = at_;
        while (at_ < text_.size() && is_regular(text_[at_])) ++at_;
        return text_.substr(start, at_ - start);
    }

    bool skip_comment() {
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
        return true;
    }

    // A literal string, its parentheses nested and escapes skipped; false when it never ends.
    bool skip_string() {
        // The loop starts on the opening parenthesis itself, which raises the depth to 1. In
        // (a(b)\)) the depth goes 1, 2, 1, the escaped parenthesis is stepped over, and the last
        // one brings it to 0.
        int depth = 0;
        for (; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '\\') {
                ++at_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                ++at_;
                return true;
            }
        }
        return false;
    }

    bool skip_hex_string() {
        const std::size_t end = text_.find('>', at_);
        if (end == std::string_view::npos) return false;
        at_ = end + 1;
        return true;
    }

    // Operands pass at any nesting. BI is missing from the table, so an inline image stops the
    // reading here, before its data could be taken for tokens.
    bool word(std::string_view word) {
        if (is_operand_word(word)) return true;
        // An operator inside an array or dictionary is a syntax error that loses the operands.
        if (nesting_ != 0 || !std::binary_search(OPERATORS.begin(), OPERATORS.end(), word)) return false;
        if (word == "q") ++saved_states_;
        // Tests the count before the decrement: in "q Q Q" the second Q finds 0 and fails, though
        // a later q would even out the total.
        if (word == "Q" && saved_states_-- == 0) return false;
        // The exchange sets the new state and gives back the old, so a BT inside an open text
        // object fails, as does an ET outside one.
        if (word == "BT" && std::exchange(in_text_, true)) return false;
        if (word == "ET" && !std::exchange(in_text_, false)) return false;
        if (word == "BMC" || word == "BDC") ++marked_;
        if (word == "EMC" && marked_-- == 0) return false;
        return true;
    }

    // Only a view: the content must outlive the reader. The counts are not reset, so a reader
    // serves for one pass.
    std::string_view text_;
    std::size_t at_ = 0;
    int nesting_ = 0;  // arrays and dictionaries open
    long saved_states_ = 0;
    bool in_text_ = false;
    long marked_ = 0;
};

}  // namespace

bool closes_what_it_opens(std::string_view content) {
    return BalanceReader(content).closes_all();
}

}  // namespace ferolin
