#include "ferolin/ui/mainframe.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/display.h>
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
      announcer_(this),
      jobs_(*this) {
    describe_control(this, to_wx("Ferolin Hauptfenster"));
    _build_menu();

    notebook = new wxNotebook(this, wxID_ANY);
    describe_control(notebook, to_wx("Hauptbereich mit Werkzeug-Reitern"),
                     to_wx("Wechseln Sie mit Strg+Tab oder den Pfeiltasten zwischen den Werkzeug-Reitern."));

    const StatusCallback status = [this](const wxString& message) { set_status(message); };
    merge_panel = new MergePanel(notebook, status, *dialogs_, jobs_);
    add_notebook_page(notebook, merge_panel, to_wx(tool("merge").tab_label));

    tools_panel = std::make_unique<ToolsPanel>(notebook, status, *dialogs_, jobs_);
    _build_job_bar();
    correct_label_relations(notebook);
    bind_window_keys(notebook);
    replace_value_on_first_key(notebook);
    repair_field_text_runs();

    status_bar = CreateStatusBar(1);
    SetStatusText(to_wx("Bereit."));
    describe_status_bar(status_bar, to_wx("Bereit."));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND);
    sizer->Add(job_bar, 0, wxEXPAND);
    SetSizer(sizer);

    // As large as every tab needs at the user's font and scale, up to the screen's size; a tab
    // larger still scrolls.
    const wxRect screen = wxDisplay(this).GetClientArea();
    const wxSize usual = GetSize();
    wxSize content;
    for (std::size_t page = 0; page < notebook->GetPageCount(); ++page) {
        if (wxSizer* sizer = notebook->GetPage(page)->GetSizer()) content.IncTo(sizer->GetMinSize());
    }
    SetClientSize(notebook->CalcSizeFromPage(content));
    const wxSize needed = GetSize();
    SetSize(std::min(std::max(usual.x, needed.x), screen.width), std::min(std::max(usual.y, needed.y), screen.height));
    SetMinSize(wxSize(std::min(usual.x, screen.width), std::min(usual.y, screen.height)));
    job_bar->Hide();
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

MainFrame::~MainFrame() {
    // The job's results go to the tabs, which are about to go.
    jobs_.stop();
}

void MainFrame::_build_menu() {
    wxLogNull no_accelerator_notes;
    auto* menu_bar = new wxMenuBar();
    auto* file_menu = new wxMenu();
    file_menu->Append(wxID_ABOUT, to_wx("&Über Ferolin\tF1"));
    file_menu->AppendSeparator();
    file_menu->Append(wxID_EXIT, to_wx("&Beenden\tStrg+Q"));
    // No Alt letter of its own: Alt+D belongs to the tab "PDF Drehen"; F10 opens the menu.
    menu_bar->Append(file_menu, to_wx("Datei"));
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

void MainFrame::_build_job_bar() {
    job_bar = new wxPanel(this);
    job_gauge = new wxGauge(job_bar, wxID_ANY, 100);
    describe_control(job_gauge, to_wx("Fortschritt der laufenden Aufgabe"));
    cancel_button = new wxButton(job_bar, wxID_ANY, to_wx("Abbrechen"));
    describe_control(cancel_button, to_wx("Laufende Aufgabe abbrechen"),
                     to_wx("Bricht die laufende Aufgabe ab; es wird nichts gespeichert. Escape tut dasselbe."));
    cancel_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { jobs_.cancel(); });
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(job_gauge, 1, wxALIGN_CENTER_VERTICAL | wxALL, 6);
    row->Add(cancel_button, 0, wxALL, 6);
    job_bar->SetSizer(row);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE && jobs_.busy())
            return jobs_.cancel();
        event.Skip();
    });
}

void MainFrame::set_status(const wxString& message) {
    show_status(message, true);
}

void MainFrame::show_status(const wxString& text, bool speak) {
    SetStatusText(text);
    describe_status_bar(status_bar, text);
    if (speak) announcer_.announce(text);
}

void MainFrame::show_running(bool running) {
    job_gauge->SetValue(0);
    job_bar->Show(running);
    Layout();
}

void MainFrame::show_progress(int done, int total) {
    if (total > 0) job_gauge->SetValue(std::min(100, 100 * done / total));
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

void MainFrame::on_close(wxCloseEvent& event) {
    if (jobs_.busy()) {
        const bool leave = !event.CanVeto() ||
                           dialogs_->show_message(to_wx("Eine Aufgabe läuft noch. Abbrechen und beenden?"),
                                                  to_wx("Beenden bestätigen"),
                                                  wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) == wxYES;
        if (!leave) return event.Veto();
        jobs_.stop();
    }
    quiet_page_removal(notebook);
    Destroy();
}

}  // namespace ferolin::ui
