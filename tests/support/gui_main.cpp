// Test main for the window tests: starts wx on the X display, then runs the tests.
#include <gtest/gtest.h>
#include <wx/app.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/ui/app.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ferolin::probe_components();
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) return 1;
    ferolin::ui::use_german_toolkit_texts();
    ferolin::ui::install_help_provider();
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
