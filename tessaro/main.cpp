// Tessaro: cuts a handwritten signature out of a scan and saves it as a transparent PNG.
#include <vips/vips8>
#include <wx/app.h>
#include <wx/translation.h>

#include <clocale>

#include "tessaro/mainframe.h"

namespace tessaro {

class SignaturApp : public wxApp {
public:
    bool OnInit() override {
        // Toolkit texts (stock buttons, file dialogs) in German where translations exist; only
        // the message catalogue follows the user's locale, numbers stay in the C locale.
#ifdef LC_MESSAGES
        std::setlocale(LC_MESSAGES, "");
#endif
        auto* translations = new wxTranslations();
        translations->SetLanguage(wxLANGUAGE_GERMAN);
        translations->AddStdCatalog();
        wxTranslations::Set(translations);
        frame = new MainFrame();
        frame->Show();
        SetTopWindow(frame);
        return true;
    }

    MainFrame* frame = nullptr;
};

}  // namespace tessaro

wxIMPLEMENT_APP_NO_MAIN(tessaro::SignaturApp);

int main(int argc, char** argv) {
    if (!tessaro::start_image_library(argv[0])) return 1;
    return wxEntry(argc, argv);
}
