// Ferolin: probe the optional components, then run the main window.
#include <wx/app.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/conversions.h"
#include "ferolin/platform/process.h"
#include "ferolin/ui/app.h"

wxIMPLEMENT_APP_NO_MAIN(ferolin::ui::FerolinApp);

int main(int argc, char** argv) {
    ferolin::start_with_one_openmp_thread(argv);
    ferolin::probe_components();
    ferolin::freeze_capabilities();
    ferolin::quiet_poppler();
    return wxEntry(argc, argv);
}
