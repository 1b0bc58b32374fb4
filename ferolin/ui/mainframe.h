// Ferolin's main window: menu, notebook with the merge tab and the tool tabs, status bar.
#pragma once

#include <memory>

#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>

#include "ferolin/ui/accessibility.h"
#include "ferolin/ui/dialogs.h"

namespace ferolin::ui {

class MergePanel;
class ToolsPanel;

class MainFrame : public wxFrame {
public:
    // `dialogs` answers every dialog and message box of the window and its tabs.
    explicit MainFrame(std::shared_ptr<Dialogs> dialogs = std::make_shared<WxDialogs>());
    ~MainFrame() override;

    // Replaces the status bar text and announces it to screen readers.
    void set_status(const wxString& message);

    wxNotebook* notebook;
    MergePanel* merge_panel;
    std::unique_ptr<ToolsPanel> tools_panel;
    wxStatusBar* status_bar;

    void on_about(wxCommandEvent& event);
    void on_exit(wxCommandEvent& event);
    void on_close(wxCloseEvent& event);

private:
    void _build_menu();

    std::shared_ptr<Dialogs> dialogs_;
    StatusAnnouncer announcer_;
};

}  // namespace ferolin::ui
