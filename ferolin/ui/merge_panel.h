// The merge tab: a reorderable list of PDF files merged into one new PDF.
#pragma once

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include "ferolin/ui/dialogs.h"
#include "ferolin/ui/file_list.h"
#include "ferolin/ui/job_runner.h"
#include "ferolin/ui/status.h"

namespace ferolin::ui {

// Scrolls in both directions when it is larger than the window (a large font), so that no control
// is drawn over another.
class MergePanel : public wxScrolled<wxPanel> {
public:
    MergePanel(wxWindow* parent, StatusCallback status_callback, Dialogs& dialogs, JobRunner& jobs);

    FileList files;
    wxButton* merge_button;

    void on_merge(wxCommandEvent& event);

private:
    StatusCallback status_callback;
    Dialogs& dialogs_;
    JobRunner& jobs_;
};

}  // namespace ferolin::ui
