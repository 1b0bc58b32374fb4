#include "ferolin/ui/dialogs.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "ferolin/ui/text.h"

namespace ferolin::ui {

bool confirm_replace(Dialogs& dialogs, const wxString& question) {
    return dialogs.show_message(question, to_wx("Ersetzen bestätigen"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) ==
           wxYES;
}

wxString ask_output_path(Dialogs& dialogs, const FileRequest& request, const wxString& extension) {
    const auto chosen = dialogs.choose_files(request);
    if (chosen.empty() || chosen.front().empty()) return wxString();
    const wxString path = with_extension(chosen.front(), extension);
    // The dialog asked about the name it returned; a name completed here may hit another file.
    if (path != chosen.front() && wxFileName::Exists(path) &&
        !confirm_replace(dialogs, format("Die Datei „{0}“ existiert bereits. Möchten Sie sie ersetzen?",
                                         {file_name_of(path)})))
        return wxString();
    return path;
}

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
