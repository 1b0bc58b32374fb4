#include "ferolin/ui/text.h"

#include <wx/filename.h>

namespace ferolin::ui {

std::vector<std::string> from_wx(const std::vector<wxString>& texts) {
    std::vector<std::string> result;
    result.reserve(texts.size());
    for (const auto& text : texts) result.push_back(from_wx(text));
    return result;
}

wxString format(const char* pattern, const std::vector<wxString>& arguments) {
    wxString result = to_wx(pattern);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        result.Replace(wxString::Format("{%zu}", i), arguments[i]);
    }
    return result;
}

wxString file_name_of(const wxString& path) {
    return wxFileName(path).GetFullName();
}

wxString with_extension(const wxString& path, const wxString& extension) {
    if (path.Lower().EndsWith(extension.Lower())) return path;
    return path + extension;
}

}  // namespace ferolin::ui
