// The merge tab: a reorderable list of PDF files merged into one new PDF.
#pragma once

#include <vector>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>

#include "ferolin/ui/dialogs.h"
#include "ferolin/ui/status.h"

namespace ferolin::ui {

class MergePanel : public wxPanel {
public:
    MergePanel(wxWindow* parent, StatusCallback status_callback, Dialogs& dialogs);

    // Full paths, in list order; entry i of file_listbox shows the file name of file_paths[i].
    std::vector<wxString> file_paths;

    wxListBox* file_listbox;
    wxButton* add_button;
    wxButton* remove_button;
    wxButton* up_button;
    wxButton* down_button;
    wxButton* clear_button;
    wxButton* merge_button;

    void on_add_files(wxCommandEvent& event);
    void on_remove_file(wxCommandEvent& event);
    void on_move_up(wxCommandEvent& event);
    void on_move_down(wxCommandEvent& event);
    void on_clear(wxCommandEvent& event);
    void on_merge(wxCommandEvent& event);

private:
    void _swap(int i, int j);
    // The folder of the last file in the list, where the dialogs start; empty without one.
    wxString _start_folder() const;
    wxButton* add_described_button(wxSizer* row, const char* label, const char* name, const char* help, int border,
                                   void (MergePanel::*handler)(wxCommandEvent&));

    StatusCallback status_callback;
    Dialogs& dialogs_;
};

}  // namespace ferolin::ui
