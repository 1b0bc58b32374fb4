// The window on Windows, as a screen reader meets it: run under Wine by scripts/test-windows.sh.
// window-smoke A.pdf B.pdf OUT.pdf: opens Ferolin's main window with scripted file dialogs,
// checks its tabs and menu, reads every named control's name back through MSAA (what NVDA and
// JAWS ask), merges A and B into OUT through the merge tab and prints the status. Exit 0 when
// everything held; the script checks OUT with qpdf.
#include <cstdio>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "ferolin/base/capabilities.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/operations/tools.h"
#include "ferolin/platform/console.h"
#include "ferolin/ui/app.h"
#include "ferolin/ui/mainframe.h"
#include "ferolin/ui/merge_panel.h"
#include "support/scripted_dialogs.h"
#include "windows/msaa.h"

namespace {

using smoke::check;
using smoke::msaa_name;

wxString u8(const char* text) {
    return wxString::FromUTF8(text);
}

// Every control below `parent` that carries an accessible object of ours is read back.
void check_names(wxWindow* parent, int& checked) {
    for (wxWindow* child : parent->GetChildren()) {
        // The status bar's accessible name is the last status, which is checked on its own.
        if (child->GetAccessible() && !wxDynamicCast(child, wxStatusBar)) {
            ++checked;
            const wxString heard = msaa_name(child);
            if (heard != child->GetName()) check(false, u8("MSAA-Name „") + heard + u8("“ statt „") + child->GetName() + u8("“"));
        }
        check_names(child, checked);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Aufruf: window-smoke A.pdf B.pdf AUSGABE.pdf\n");
        return 2;
    }
    ferolin::prepare_console();
    ferolin::probe_components();
    ferolin::freeze_capabilities();
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) return 1;
    ferolin::ui::use_german_toolkit_texts();
    ferolin::ui::install_help_provider();
    {
        auto dialogs = std::make_shared<ferolin::test_support::ScriptedDialogs>();
        auto* frame = new ferolin::ui::MainFrame(dialogs);
        frame->Show();
        wxTheApp->SetTopWindow(frame);

        check(frame->notebook->GetPageCount() == ferolin::tools().size(),
              wxString::Format("%zu Werkzeug-Reiter", frame->notebook->GetPageCount()));
        check(frame->GetMenuBar() && frame->GetMenuBar()->GetMenuLabelText(0) == "Datei", u8("Menü „Datei“"));
        int checked = 0;
        check_names(frame, checked);
        check(checked > 50, wxString::Format(u8("%d Bedienelemente über MSAA mit ihrem Namen gelesen"), checked));

        ferolin::ui::MergePanel* merge = frame->merge_panel;
        dialogs->file_answers.push_back({wxString::FromUTF8(argv[1]), wxString::FromUTF8(argv[2])});
        ferolin::test_support::click(merge->files.add_button);
        dialogs->file_answers.push_back({wxString::FromUTF8(argv[3])});
        ferolin::test_support::click(merge->merge_button);
        const wxString status = frame->status_bar->GetStatusText();
        check(status.StartsWith(u8("Erfolg: 2 Dateien zusammengefügt")), "Status: " + status);
        check(msaa_name(frame->status_bar) == status, u8("die Statusleiste heißt wie der Status"));
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    wxEntryCleanup();
    return smoke::failures == 0 ? 0 : 1;
}
