#include "ferolin/ui/mainframe.h"

#include <wx/accel.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/tools.h"
#include "ferolin/ui/keyboard.h"
#include "ferolin/ui/merge_panel.h"
#include "ferolin/ui/text.h"
#include "ferolin/ui/tools_panel.h"

namespace ferolin::ui {

MainFrame::MainFrame(std::shared_ptr<Dialogs> dialogs)
    : wxFrame(nullptr, wxID_ANY, format("{0} - PDF-Werkzeug", {to_wx(APP_NAME)}), wxDefaultPosition, wxSize(820, 640)),
      dialogs_(std::move(dialogs)),
      announcer_(this) {
    describe_control(this, to_wx("Ferolin Hauptfenster"));
    _build_menu();

    notebook = new wxNotebook(this, wxID_ANY);
    describe_control(notebook, to_wx("Hauptbereich mit Werkzeug-Reitern"),
                     to_wx("Wechseln Sie mit Strg+Tab oder den Pfeiltasten zwischen den Werkzeug-Reitern."));

    const StatusCallback status = [this](const wxString& message) { set_status(message); };
    merge_panel = new MergePanel(notebook, status, *dialogs_);
    add_notebook_page(notebook, merge_panel, to_wx(tool("merge").tab_label));

    tools_panel = std::make_unique<ToolsPanel>(notebook, status, *dialogs_);
    correct_label_relations(notebook);
    bind_window_keys(notebook);
    replace_value_on_first_key(notebook);
    repair_field_text_runs();

    status_bar = CreateStatusBar(1);
    SetStatusText(to_wx("Bereit."));
    describe_status_bar(status_bar, to_wx("Bereit."));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND);
    SetSizer(sizer);

    // Smaller, the tabs' controls would lie over each other.
    SetMinSize(GetSize());
    // While a window manager first shows the frame, wxGTK reports a client area of a pixel or
    // two for a moment; laid out into it, the notebook makes GTK print assertion failures.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        constexpr int LEAST = 100;
        if (GetClientSize().x >= LEAST && GetClientSize().y >= LEAST) event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);
    notebook->SetFocus();
    Centre();
}

MainFrame::~MainFrame() = default;

void MainFrame::_build_menu() {
    wxLogNull no_accelerator_notes;
    auto* menu_bar = new wxMenuBar();
    auto* file_menu = new wxMenu();
    file_menu->Append(wxID_ABOUT, to_wx("&Über Ferolin\tF1"));
    file_menu->AppendSeparator();
    file_menu->Append(wxID_EXIT, to_wx("&Beenden\tStrg+Q"));
    menu_bar->Append(file_menu, to_wx("&Datei"));
    SetMenuBar(menu_bar);

    // The labels show the German key name "Strg", which wx does not parse as a shortcut (it
    // only logs a debug note, silenced above), so the shortcuts come from an accelerator table.
    wxAcceleratorEntry entries[] = {
        wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F1, wxID_ABOUT),
        wxAcceleratorEntry(wxACCEL_CTRL, 'Q', wxID_EXIT),
    };
    SetAcceleratorTable(wxAcceleratorTable(2, entries));

    Bind(wxEVT_MENU, &MainFrame::on_about, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &MainFrame::on_exit, this, wxID_EXIT);
}

void MainFrame::set_status(const wxString& message) {
    SetStatusText(message);
    describe_status_bar(status_bar, message);
    announcer_.announce(message);
}

void MainFrame::on_about(wxCommandEvent&) {
    wxAboutDialogInfo info;
    info.SetName(to_wx(APP_NAME));
    info.SetVersion(to_wx(APP_VERSION));
    info.SetDescription(to_wx(about_description()));
    dialogs_->show_about(info);
}

void MainFrame::on_exit(wxCommandEvent&) {
    Close();
}

void MainFrame::on_close(wxCloseEvent&) {
    quiet_page_removal(notebook);
    Destroy();
}

}  // namespace ferolin::ui
