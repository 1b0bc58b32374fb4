// Ferolin's application object.
#pragma once

#include <wx/app.h>

namespace ferolin::ui {

class FerolinApp : public wxApp {
public:
    bool OnInit() override;
    // Any exception that escapes a handler becomes a readable message instead of a crash.
    bool OnExceptionInMainLoop() override;
};

// Installs the help provider that keeps the controls' help texts; call before building windows.
void install_help_provider();

// Makes the texts that come from wxWidgets and GTK themselves (stock buttons, the about box,
// the file dialogs) German where translations exist, without touching number formatting.
void use_german_toolkit_texts();

}  // namespace ferolin::ui
