#include "ferolin/mupdf/mupdf_letters.h"

#include <algorithm>
#include <cstdio>

#include "ferolin/base/failures.h"

namespace ferolin {
namespace {

// The letter's code in Windows-1252 (WinAnsi), or -1 when it has none.
int win_ansi_code(char32_t letter) {
    return letter == 0xfffd ? -1 : fz_windows_1252_from_unicode(static_cast<int>(letter));
}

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

// "王 (U+738B), ☺ (U+263A)": the letter and its code, which a screen reader can always say.
std::string name_letters(const std::vector<char32_t>& letters) {
    std::string text;
    for (char32_t letter : letters) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(letter));
        text += (text.empty() ? "" : ", ") + (letter == 0xfffd ? std::string() : utf8_of(letter) + " ") + "(" + code +
                ")";
    }
    return text;
}

}  // namespace

std::vector<char32_t> code_points(const std::string& utf8) {
    std::vector<char32_t> result;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        char32_t code = length == 1 ? lead : lead & (0x7f >> length);
        bool valid = length > 0 && i + length <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3f);
        }
        result.push_back(valid ? code : 0xfffd);
        i += valid ? length : 1;
    }
    return result;
}

std::optional<std::string> to_win_ansi(const std::vector<char32_t>& letters) {
    std::string result;
    for (char32_t letter : letters) {
        const int mapped = win_ansi_code(letter);
        if (mapped < 0) return std::nullopt;
        result += static_cast<char>(mapped);
    }
    return result;
}

std::vector<int> glyphs_of(fz_context* context, fz_font* font, const std::vector<char32_t>& letters) {
    std::vector<int> glyphs(letters.size(), 0);
    mu_call(context, [&] {
        for (std::size_t i = 0; i < letters.size(); ++i)
            glyphs[i] = letters[i] == 0xfffd ? 0 : fz_encode_character(context, font, static_cast<int>(letters[i]));
    });
    return glyphs;
}

fz_font* load_base14_font(fz_context* context, const char* base14_font) {
    fz_font* font = nullptr;
    mu_call(context, [&] { font = fz_new_base14_font(context, base14_font); });
    return font;
}

void require_drawable_letters(MuContext& context, const std::string& text, const char* base14_font,
                              const char* what) {
    const auto missing = undrawable_letters(context, text, base14_font);
    if (missing.empty()) return;
    throw InvalidInputError(std::string(what) + " enthält Zeichen, die nicht dargestellt werden können: " +
                            name_letters(missing) + ". Bitte geben Sie den Text ohne diese Zeichen ein.");
}

std::vector<char32_t> undrawable_letters(MuContext& context, const std::string& utf8, const char* base14_font) {
    const std::vector<char32_t> letters = code_points(utf8);
    if (to_win_ansi(letters)) return {};
    const MuOwned<fz_font, fz_drop_font> font(load_base14_font(context.get(), base14_font), {context.get()});
    const std::vector<int> glyphs = glyphs_of(context.get(), font.get(), letters);
    std::vector<char32_t> missing;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (win_ansi_code(letters[i]) < 0 && glyphs[i] == 0 && std::find(missing.begin(), missing.end(), letters[i]) == missing.end())
            missing.push_back(letters[i]);
    }
    return missing;
}

}  // namespace ferolin
