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

}  // namespace ferolin::ui
