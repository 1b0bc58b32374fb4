// Which letters the base-14 faces can draw, and text in the forms PDF content needs: code
// points, WinAnsi bytes and glyph numbers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ferolin/base/letters.h"
#include "ferolin/mupdf/mupdf_context.h"

namespace ferolin {

// The letters of `utf8` that no font of ours can draw in the base-14 face `base14_font`
// (WinAnsi covers German; the face's own glyphs cover most Latin, Greek and Cyrillic).
std::vector<char32_t> undrawable_letters(MuContext& context, const std::string& utf8, const char* base14_font);
// Throws InvalidInputError naming every letter of `text` that the face cannot draw, with its
// code ("王 (U+738B)"), after `what` ("Der Name"); nothing is ever replaced by "?".
void require_drawable_letters(MuContext& context, const std::string& text, const char* base14_font,
                              const char* what);

// Glyph numbers of the letters in `font`, 0 where it has none.
std::vector<int> glyphs_of(fz_context* context, fz_font* font, const std::vector<char32_t>& letters);
// One of the 14 standard faces, with a reference for the caller.
fz_font* load_base14_font(fz_context* context, const char* base14_font);

}  // namespace ferolin
