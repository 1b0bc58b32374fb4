#include "ferolin/ui/dialogs.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace ferolin::ui {

std::vector<wxString> WxDialogs::choose_files(const FileRequest& request) {
    wxFileDialog dialog(request.parent, request.message, wxEmptyString, request.default_name, request.wildcard,
                        request.style);
    if (dialog.ShowModal() != wxID_OK) return {};
    if (request.style & wxFD_MULTIPLE) {
        wxArrayString paths;
        dialog.GetPaths(paths);
        return {paths.begin(), paths.end()};
    }
    return {dialog.GetPath()};
}

wxString WxDialogs::choose_folder(wxWindow* parent, const wxString& message) {
    wxDirDialog dialog(parent, message);
    if (dialog.ShowModal() != wxID_OK) return {};
    return dialog.GetPath();
}

int WxDialogs::show_message(const wxString& text, const wxString& title, long style) {
    return wxMessageBox(text, title, style, nullptr);
}

void WxDialogs::show_about(const wxAboutDialogInfo& info) {
    wxAboutBox(info, nullptr);
}

}  // namespace ferolin::ui
