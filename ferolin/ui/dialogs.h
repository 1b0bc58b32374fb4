// The seam through which handlers reach file dialogs and message boxes, so that tests can
// answer them. The program uses WxDialogs, which shows the real modal wx dialogs.
#pragma once

#include <vector>

#include <wx/aboutdlg.h>
#include <wx/string.h>
#include <wx/window.h>

namespace ferolin::ui {

struct FileRequest {
    wxWindow* parent = nullptr;
    wxString message;
    wxString wildcard;
    wxString default_name;
    long style = 0;  // wxFD_OPEN / wxFD_SAVE and their modifiers
    wxString folder;  // where the dialog starts; the user's home when empty
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The chosen paths; empty when the user cancels.
    virtual std::vector<wxString> choose_files(const FileRequest& request) = 0;
    // The chosen folder, starting in `folder` (the user's home when empty); empty when the user cancels.
    virtual wxString choose_folder(wxWindow* parent, const wxString& message, const wxString& folder) = 0;
    // A message box without parent window; returns the button pressed (wxOK, wxYES, ...).
    virtual int show_message(const wxString& text, const wxString& title, long style) = 0;
    virtual void show_about(const wxAboutDialogInfo& info) = 0;
};

// Asks whether to replace what `question` names (Ja/Nein, Nein as default); true for Ja.
bool confirm_replace(Dialogs& dialogs, const wxString& question);

// Asks for an output file with a save dialog and completes `extension` (".pdf"); when the file
// exists, asks before replacing it ("Nein" is the default). Returns the path, or an empty
// string when the user cancels or declines.
wxString ask_output_path(Dialogs& dialogs, const FileRequest& request, const wxString& extension);

class WxDialogs : public Dialogs {
public:
    std::vector<wxString> choose_files(const FileRequest& request) override;
    wxString choose_folder(wxWindow* parent, const wxString& message, const wxString& folder) override;
    int show_message(const wxString& text, const wxString& title, long style) override;
    void show_about(const wxAboutDialogInfo& info) override;
};

}  // namespace ferolin::ui
