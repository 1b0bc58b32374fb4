/*
 * Finds the letters of a text that a base-14 face cannot draw, and refuses such a text by naming
 * them. undrawable_letters splits the UTF-8 into code points and asks the font, through glyphs_of,
 * only when WinAnsi does not cover them all. require_drawable_letters turns a list that is not
 * empty into the exception.
 */
#include "ferolin/mupdf/mupdf_letters.h"

#include <algorithm>
#include <cstdio>

#include "ferolin/base/failures.h"
#include "ferolin/base/letters.h"

namespace ferolin {

std::vector<int> glyphs_of(fz_context* context, fz_font* font, const std::vector<char32_t>& letters) {
    std::vector<int> glyphs(letters.size(), 0);
    mu_call(context, [&] {
        // U+FFFD gets glyph 0 without asking the font, so it counts as missing even where the face
        // has a glyph for it.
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
        // Either WinAnsi or a glyph is enough. Each missing letter is listed once, in order of
        // first appearance.
        if (win_ansi_code(letters[i]) < 0 && glyphs[i] == 0 && std::find(missing.begin(), missing.end(), letters[i]) == missing.end())
            missing.push_back(letters[i]);
    }
    return missing;
}

}  // namespace ferolin
