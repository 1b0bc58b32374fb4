// How a filled text or choice field looks: the content of its appearance stream, drawn in
// Helvetica with WinAnsi encoding.
#pragma once

#include <string>

namespace ferolin {

// The resource name of the font that the appearance streams use.
inline constexpr const char* APPEARANCE_FONT = "FerolinHelv";

struct FieldBox {
    double width = 0;
    double height = 0;
    std::string default_appearance;  // the field's /DA: "/Helv 0 Tf 0 g"
    int quadding = 0;                // 0 left, 1 centred, 2 right
    bool multiline = false;
    bool comb = false;
    int max_length = 0;
    std::string background;          // a fill colour operator ("1 1 0.8 rg") or empty
    std::string border;              // a stroke colour operator ("0 0 0 RG") or empty
    double border_width = 1;
};

// The appearance stream's content that shows `win_ansi` (WinAnsi bytes) in `box`: the size
// and colour of the field's /DA (a size of 0, or text too large for the box, is fitted to it),
// wrapped into lines for a multi-line field, one letter per cell for a comb field.
std::string text_appearance(const FieldBox& box, const std::string& win_ansi);

// The font size and colour operator that `default_appearance` sets: "/Helv 9 Tf 0 0 1 rg" gives
// 9 and "0 0 1 rg"; none given: 0 (fit to the box) and black.
struct TextStyle {
    double size = 0;
    std::string colour = "0 g";
};
TextStyle parse_default_appearance(const std::string& default_appearance);

}  // namespace ferolin
