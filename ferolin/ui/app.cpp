#include "ferolin/ui/app.h"

#include <exception>

#include <wx/cshelp.h>
#include <wx/msgdlg.h>

#include "ferolin/ui/mainframe.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {

void install_help_provider() {
    if (!wxHelpProvider::Get()) delete wxHelpProvider::Set(new wxSimpleHelpProvider);
}

bool FerolinApp::OnInit() {
    install_help_provider();
    auto* frame = new MainFrame();
    frame->Show();
    SetTopWindow(frame);
    return true;
}

bool FerolinApp::OnExceptionInMainLoop() {
    try {
        throw;
    } catch (const std::exception& error) {
        wxMessageBox(to_wx(error.what()), to_wx("Fehler"), wxOK | wxICON_ERROR, nullptr);
    } catch (...) {
        wxMessageBox(to_wx("Unbekannter Fehler."), to_wx("Fehler"), wxOK | wxICON_ERROR, nullptr);
    }
    return true;
}

}  // namespace ferolin::ui
