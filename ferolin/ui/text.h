// The one boundary between wx strings and the UTF-8 strings and paths of the operations.
// German literals are UTF-8 in the source and must never pass through the C locale.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

namespace ferolin::ui {

inline wxString to_wx(const std::string& utf8) {
    return wxString::FromUTF8(utf8.data(), utf8.size());
}
inline wxString to_wx(const char* utf8) {
    return wxString::FromUTF8(utf8);
}
inline std::string from_wx(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}
std::vector<std::string> from_wx(const std::vector<wxString>& texts);

// Replaces "{0}", "{1}", ... in `pattern` by the arguments, in order.
wxString format(const char* pattern, const std::vector<wxString>& arguments);

// The file name of `path` without its folder.
wxString file_name_of(const wxString& path);

// `path` with ".pdf" (or another extension) appended unless it already ends so, in any case.
wxString with_extension(const wxString& path, const wxString& extension);

}  // namespace ferolin::ui
