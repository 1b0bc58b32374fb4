/*
 * Prepares the toolkit, opens the main window and turns exceptions that escape event handlers into
 * message boxes. OnInit sets texts and help before it creates the frame, since the controls built
 * there draw on both.
 */
#include "ferolin/platform/process.h"
#include "ferolin/ui/app.h"

#include <clocale>
#include <exception>

#include <wx/cshelp.h>
#include <wx/msgdlg.h>
#include <wx/translation.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/ui/mainframe.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {

void install_help_provider() {
    // Set returns the provider it replaces, which is null here, so the delete has nothing to free;
    // wxWidgets then owns the new one.
    if (!wxHelpProvider::Get()) delete wxHelpProvider::Set(new wxSimpleHelpProvider);
}

void use_german_toolkit_texts() {
#ifdef LC_MESSAGES
    // Only the message catalogue follows the user's locale; numbers stay in the C locale.
    std::setlocale(LC_MESSAGES, "");
#endif
    if (!wxTranslations::Get()) {
        auto* translations = new wxTranslations();
        translations->SetLanguage(wxLANGUAGE_GERMAN);
        translations->AddStdCatalog();
        wxTranslations::Set(translations);
    }
}

bool FerolinApp::OnInit() {
    use_german_toolkit_texts();
    prepare_process();
    install_help_provider();
    auto* frame = new MainFrame();
    frame->Show();
    SetTopWindow(frame);
    return true;
}

bool FerolinApp::OnExceptionInMainLoop() {
    try {
        // Rethrowing works because wxWidgets calls this from inside its own catch block; the
        // clauses below then sort the exception by type.
        throw;
    } catch (const std::exception& error) {
        wxMessageBox(to_wx(error.what()), to_wx("Fehler"), wxOK | wxICON_ERROR, nullptr);
    } catch (...) {
        wxMessageBox(to_wx("Unbekannter Fehler."), to_wx("Fehler"), wxOK | wxICON_ERROR, nullptr);
    }
    // Returning true keeps the main loop running.
    return true;
}

}  // namespace ferolin::ui
