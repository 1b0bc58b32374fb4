/*
 * Converts lists of strings, fills numbered placeholders and handles file names for the user
 * interface.
 */
#include "ferolin/ui/text.h"

#include <wx/filename.h>

namespace ferolin::ui {

std::vector<std::string> from_wx(const std::vector<wxString>& texts) {
    std::vector<std::string> result;
    result.reserve(texts.size());
    for (const auto& text : texts) result.push_back(from_wx(text));
    return result;
}

// A placeholder counts only if a number stands between the braces and an argument exists for it.
// Anything else is copied literally: with one argument, "{0} {1}" fills the first and keeps "{1}"
// as text.
wxString format(const char* pattern, const std::vector<wxString>& arguments) {
    // One pass over the pattern: a value that itself contains "{1}" (a folder name, say) stays as it is.
    const wxString text = to_wx(pattern);
    wxString result;
    for (std::size_t i = 0; i < text.length();) {
        // From an opening brace, looks for the nearest closing one. Without one, close is npos and
        // the brace is copied like any other character.
        const std::size_t close = text[i] == '{' ? text.find('}', i) : wxString::npos;
        unsigned long index = 0;
        // The second test leaves "{}" alone, where close is just i + 1.
        if (close != wxString::npos && close > i + 1 && text.Mid(i + 1, close - i - 1).ToULong(&index) &&
            index < arguments.size()) {
            result += arguments[index];
            // Continues behind the closing brace of the pattern, so the inserted value is not
            // searched again.
            i = close + 1;
        } else {
            result += text[i];
            ++i;
        }
    }
    return result;
}

wxString file_name_of(const wxString& path) {
    return wxFileName(path).GetFullName();
}

// With ".pdf", "Bericht.PDF" stays as it is, while "Bericht.txt" becomes "Bericht.txt.pdf":
// another ending is kept, not replaced.
wxString with_extension(const wxString& path, const wxString& extension) {
    if (path.Lower().EndsWith(extension.Lower())) return path;
    return path + extension;
}

}  // namespace ferolin::ui
