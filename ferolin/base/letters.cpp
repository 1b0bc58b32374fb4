/*
 * Converts text between UTF-8, code points and single WinAnsi bytes, and looks up Helvetica's
 * advances by those bytes. UTF-8 is first split by code_points(), and the other conversions work
 * on its result. What WinAnsi can hold is decided in win_ansi_code() alone, so to_win_ansi() and
 * beyond_win_ansi() cannot disagree about a letter.
 */
#include "ferolin/base/letters.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace ferolin {
namespace {

// Windows-1252's bytes 0x80 to 0x9F that hold a letter.
constexpr std::array<std::pair<char32_t, unsigned char>, 27> WIN_ANSI_EXTRAS = {{
    {0x20ac, 0x80}, {0x201a, 0x82}, {0x0192, 0x83}, {0x201e, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02c6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8a}, {0x2039, 0x8b}, {0x0152, 0x8c},
    {0x017d, 0x8e}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201c, 0x93}, {0x201d, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02dc, 0x98}, {0x2122, 0x99}, {0x0161, 0x9a}, {0x203a, 0x9b},
    {0x0153, 0x9c}, {0x017e, 0x9e}, {0x0178, 0x9f},
}};

// Helvetica's advances for the WinAnsi bytes 32 to 255 (0 where the byte holds no letter).
constexpr std::array<short, 224> HELVETICA_WIDTHS = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, 0,
    556, 0, 222, 556, 333, 1000, 556, 556, 333, 1000, 667, 333, 1000, 0, 611, 0,
    0, 222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500, 333, 944, 0, 500, 667,
    278, 333, 556, 556, 556, 556, 260, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    400, 584, 333, 333, 333, 556, 537, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    667, 667, 667, 667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 500, 556, 556, 556, 556, 278, 278, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 584, 611, 556, 556, 556, 556, 500, 556, 500,
};

}  // namespace

// Takes the length from the lead byte's high bits, then adds six bits for each following byte. "ü"
// is C3 BC: the lead gives length 2 and the value 3, and 3 << 6 | 0x3C is U+00FC.
std::vector<char32_t> code_points(const std::string& utf8) {
    std::vector<char32_t> result;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Length 0 marks a byte that cannot begin a letter, such as a stray continuation byte.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        // The mask keeps the lead's payload: five bits for length 2, four for 3, three for 4.
        char32_t code = length == 1 ? lead : lead & (0x7f >> length);
        // Checked before the following bytes are read, so a sequence cut off at the end does not
        // lead past the string.
        bool valid = length > 0 && i + length <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3f);
        }
        result.push_back(valid ? code : 0xfffd);
        // A malformed sequence costs only its first byte, so a sound letter behind it survives: C3
        // 41 gives U+FFFD and then "A".
        i += valid ? length : 1;
    }
    return result;
}

// The reverse of code_points(): U+20AC falls in the three-byte range and becomes E2 82 AC.
std::string utf8_of(char32_t letter) {
    std::string bytes;
    if (letter < 0x80) {
        bytes += static_cast<char>(letter);
    } else if (letter < 0x800) {
        bytes += static_cast<char>(0xc0 | (letter >> 6));
        bytes += static_cast<char>(0x80 | (letter & 0x3f));
    } else if (letter < 0x10000) {
        bytes += static_cast<char>(0xe0 | (letter >> 12));
        bytes += static_cast<char>(0x80 | ((letter >> 6) & 0x3f));
        bytes += static_cast<char>(0x80 | (letter & 0x3f));
    } else {
        bytes += static_cast<char>(0xf0 | (letter >> 18));
        bytes += static_cast<char>(0x80 | ((letter >> 12) & 0x3f));
        bytes += static_cast<char>(0x80 | ((letter >> 6) & 0x3f));
        bytes += static_cast<char>(0x80 | (letter & 0x3f));
    }
    return bytes;
}

int win_ansi_code(char32_t letter) {
    // In these ranges the byte equals the code point. U+0080 to U+009F are control characters in
    // Unicode; they are not in the table and give -1.
    if (letter < 0x80 || (letter >= 0xa0 && letter <= 0xff)) return static_cast<int>(letter);
    for (const auto& [unicode, code] : WIN_ANSI_EXTRAS)
        if (unicode == letter) return code;
    return -1;
}

std::optional<std::string> to_win_ansi(const std::vector<char32_t>& letters) {
    std::string result;
    for (char32_t letter : letters) {
        const int mapped = win_ansi_code(letter);
        // One letter outside WinAnsi rejects the whole text; nothing is dropped or replaced.
        if (mapped < 0) return std::nullopt;
        result += static_cast<char>(mapped);
    }
    return result;
}

std::vector<char32_t> beyond_win_ansi(const std::vector<char32_t>& letters) {
    std::vector<char32_t> beyond;
    // The search through the result keeps the order of first appearance.
    for (char32_t letter : letters)
        if (win_ansi_code(letter) < 0 && std::find(beyond.begin(), beyond.end(), letter) == beyond.end())
            beyond.push_back(letter);
    return beyond;
}

std::string name_letters(const std::vector<char32_t>& letters) {
    std::string text;
    for (char32_t letter : letters) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(letter));
        // U+FFFD stands for unreadable bytes, so only its code is shown.
        text += (text.empty() ? "" : ", ") + (letter == 0xfffd ? std::string() : utf8_of(letter) + " ") + "(" + code +
                ")";
    }
    return text;
}

int helvetica_width(unsigned char code) {
    // The table starts at byte 32: "A" (65) reads entry 33, which is 667.
    return code < 32 ? 0 : HELVETICA_WIDTHS[code - 32];
}

}  // namespace ferolin
