#include "ferolin/ui/dialogs.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "ferolin/ui/accessibility.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {

bool confirm_replace(Dialogs& dialogs, const wxString& question) {
    return dialogs.show_message(question, to_wx("Ersetzen bestätigen"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) ==
           wxYES;
}

wxString ask_output_path(Dialogs& dialogs, const FileRequest& request, const wxString& extension) {
    // One question for every way a file is replaced, with "Nein" as its default; the dialog's
    // own question (requests do not ask for it) would default to replacing.
    const auto chosen = dialogs.choose_files(request);
    if (chosen.empty() || chosen.front().empty()) return wxString();
    const wxString path = with_extension(chosen.front(), extension);
    if (wxFileName::Exists(path) &&
        !confirm_replace(dialogs, format("Die Datei „{0}“ existiert bereits. Möchten Sie sie ersetzen?",
                                         {file_name_of(path)})))
        return wxString();
    return path;
}

std::vector<wxString> WxDialogs::choose_files(const FileRequest& request) {
    // A named folder, so that typing a path (Ctrl+L) works; GTK would start in "Recently used".
    wxFileDialog dialog(request.parent, request.message, request.folder.empty() ? wxGetHomeDir() : request.folder,
                        request.default_name, request.wildcard, request.style);
    if (dialog.ShowModal() != wxID_OK) return {};
    if (request.style & wxFD_MULTIPLE) {
        wxArrayString paths;
        dialog.GetPaths(paths);
        return {paths.begin(), paths.end()};
    }
    return {dialog.GetPath()};
}

wxString WxDialogs::choose_folder(wxWindow* parent, const wxString& message, const wxString& folder) {
    wxDirDialog dialog(parent, message, folder.empty() ? wxGetHomeDir() : folder);
    if (dialog.ShowModal() != wxID_OK) return {};
    return dialog.GetPath();
}

int WxDialogs::show_message(const wxString& text, const wxString& title, long style) {
    return show_message_box(text, title, style);
}

void WxDialogs::show_about(const wxAboutDialogInfo& info) {
    show_about_box(info);
}

}  // namespace ferolin::ui
