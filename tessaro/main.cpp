// Tessaro: cuts a handwritten signature out of a scan and saves it as a transparent PNG.
#include <vips/vips8>
#include <wx/app.h>

#include "tessaro/mainframe.h"

namespace tessaro {

class SignaturApp : public wxApp {
public:
    bool OnInit() override {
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
