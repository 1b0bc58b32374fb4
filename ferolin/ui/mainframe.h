// Ferolin's main window: menu, notebook with the merge tab and the tool tabs, status bar.
#pragma once

#include <memory>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/statusbr.h>

#include "ferolin/ui/accessibility.h"
#include "ferolin/ui/dialogs.h"
#include "ferolin/ui/job_runner.h"

namespace ferolin::ui {

class MergePanel;
class ToolsPanel;

class MainFrame : public wxFrame, private JobView {
public:
    // `dialogs` answers every dialog and message box of the window and its tabs.
    explicit MainFrame(std::shared_ptr<Dialogs> dialogs = std::make_shared<WxDialogs>());
    ~MainFrame() override;

    // Replaces the status bar text and announces it to screen readers.
    void set_status(const wxString& message);

    // The operations the tabs start, one at a time beside the window.
    JobRunner& jobs() { return jobs_; }

    wxNotebook* notebook;
    MergePanel* merge_panel;
    std::unique_ptr<ToolsPanel> tools_panel;
    wxStatusBar* status_bar;
    // Shown while a job runs, beside the status: how far it has come, and how to stop it.
    wxPanel* job_bar;
    wxGauge* job_gauge;
    wxButton* cancel_button;

    void on_about(wxCommandEvent& event);
    void on_exit(wxCommandEvent& event);
    void on_close(wxCloseEvent& event);

private:
    void _build_menu();
    void _build_job_bar();

    void show_status(const wxString& text, bool speak) override;
    void show_running(bool running) override;
    void show_progress(int done, int total) override;

    std::shared_ptr<Dialogs> dialogs_;
    StatusAnnouncer announcer_;
    JobRunner jobs_;
};

}  // namespace ferolin::ui
