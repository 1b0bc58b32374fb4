// Text in the forms PDF content needs: code points, WinAnsi bytes, Helvetica's widths, and
// letters named so that a screen reader can say them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ferolin {

// The code points of UTF-8 text; a malformed sequence gives U+FFFD.
std::vector<char32_t> code_points(const std::string& utf8);
std::string utf8_of(char32_t letter);
// The letter's code in Windows-1252 (WinAnsi), or -1 when it has none.
int win_ansi_code(char32_t letter);
// The text in Windows-1252 (WinAnsi), or nothing when a letter lies outside it.
std::optional<std::string> to_win_ansi(const std::vector<char32_t>& letters);
// The letters of `letters` that WinAnsi lacks, each once.
std::vector<char32_t> beyond_win_ansi(const std::vector<char32_t>& letters);
// "王 (U+738B), ☺ (U+263A)": the letters and their codes, which a screen reader can always say.
std::string name_letters(const std::vector<char32_t>& letters);
// The advance of the WinAnsi byte `code` in Helvetica, in thousandths of the font size.
int helvetica_width(unsigned char code);

}  // namespace ferolin
