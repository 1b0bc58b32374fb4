// An ordered list of files that the user builds with five buttons (add, remove, up, down,
// clear): the merge tab's PDF files, the image-to-PDF tab's images.
#pragma once

#include <vector>

#include <wx/button.h>
#include <wx/listbox.h>

#include "ferolin/ui/dialogs.h"
#include "ferolin/ui/panel_builder.h"
#include "ferolin/ui/status.h"

namespace ferolin::ui {

// Label, accessible name and help text of one control.
struct ControlTexts {
    const char* label;
    const char* name;
    const char* help;
};

// What one list says: its controls, its file dialog and its status texts.
struct FileListTexts {
    ControlTexts list;
    ControlTexts add, remove, up, down, clear;
    const char* dialog_message;
    const char* wildcard;
    const char* added;       // "{0} Datei(en) zur Liste hinzugefügt."
    const char* none_marked;  // status when removing without a selection
    const char* removed;     // "Datei entfernt: {0}"
    const char* moved_up;
    const char* moved_down;
    const char* cleared;
};

class FileList {
public:
    FileList(const FileListTexts& texts, StatusCallback status_callback, Dialogs& dialogs);
    // Builds the list with its label, and below it the row of the five buttons.
    void build(PanelBuilder& build);

    // Full paths, in list order; entry i of `listbox` shows the file name of paths[i].
    std::vector<wxString> paths;

    wxListBox* listbox = nullptr;
    wxButton* add_button = nullptr;
    wxButton* remove_button = nullptr;
    wxButton* up_button = nullptr;
    wxButton* down_button = nullptr;
    wxButton* clear_button = nullptr;

    void on_add(wxCommandEvent& event);
    void on_remove(wxCommandEvent& event);
    void on_move_up(wxCommandEvent& event);
    void on_move_down(wxCommandEvent& event);
    void on_clear(wxCommandEvent& event);

    // The folder of the last file in the list, where dialogs start; empty without one.
    wxString start_folder() const;

private:
    void _swap(int i, int j);
    void _move(int offset, const char* status);

    FileListTexts texts_;
    StatusCallback status_callback_;
    Dialogs& dialogs_;
};

}  // namespace ferolin::ui
