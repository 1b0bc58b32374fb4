// The text recognition tab with scripted dialogs: the hint when a scan is chosen, the
// searchable copy, and the refusal where the component is missing.
#include <filesystem>

#include <gtest/gtest.h>

#include "ferolin/base/capabilities.h"
#include "ferolin/ui/text.h"
#include "support/capabilities_override.h"
#include "support/window_fixture.h"
#ifdef FEROLIN_WITH_TESSERACT
#include "support/scan_fixture.h"
#endif

namespace ferolin::ui {
namespace {

using test_support::click;

class RecognitionTabTest : public test_support::WindowTest {
protected:
    // Reaches the tab through the window's own tools, so a click here runs the same handlers as a
    // user's click.
    RecognitionTab& tab() { return tools->recognition; }
};

// The refusal comes when the button is pressed, after a source was chosen normally. One file
// request in total, the one from choosing the source, shows that the check runs ahead of the save
// dialog.
TEST_F(RecognitionTabTest, WithoutTheComponentThePackageIsMissing) {
    test_support::write_test_pdf(dir / "brief.pdf", {.pages = 1});
    choose_source("brief.pdf");
    const bool before = capabilities().ocr;
    test_support::set_ocr_available(false);
    click(tab().recognize_button);
    // Put back before the first ASSERT, because a failing ASSERT leaves the test at once and the
    // override would carry over into later tests.
    test_support::set_ocr_available(before);
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].title, to_wx("Paket fehlt"));
    EXPECT_NE(dialogs->messages[0].text.Find("Tesseract"), wxNOT_FOUND);
    EXPECT_EQ(dialogs->file_requests.size(), 1u) << "only the source was asked for";
}

#ifdef FEROLIN_WITH_TESSERACT
TEST_F(RecognitionTabTest, AScanIsNamedWhenChosenAndBecomesReadable) {
    if (!capabilities().ocr) GTEST_SKIP() << "text recognition is not there";
    test_support::write_scanned_letter(dir / "brief.pdf");
    choose_source("brief.pdf");
    // Choosing the file is enough for this hint; nothing has been recognized yet.
    EXPECT_EQ(status(), to_wx("Quelldatei ausgewählt: brief.pdf. Die Datei enthält 1 gescannte Seite(n) ohne Text. "
                              "Mit „Text erkennen“ wird sie lesbar."));
    EXPECT_EQ(tab().language_choice->GetString(tab().language_choice->GetSelection()), to_wx("Deutsch"));
    EXPECT_TRUE(tab().straighten_check->GetValue());
    // Queued before the click, since the save dialog opens and takes its answer while the click is
    // handled.
    dialogs->file_answers.push_back({path("lesbar.pdf")});
    click(tab().recognize_button);
    // The suggestion is built from the source name, brief.pdf to brief_durchsuchbar.pdf, and does
    // not depend on the answer given.
    EXPECT_EQ(dialogs->file_requests.back().default_name, to_wx("brief_durchsuchbar.pdf"));
    EXPECT_EQ(status(), to_wx("Text auf 1 von 1 Seite(n) erkannt, gespeichert unter " + (dir / "lesbar.pdf").string() +
                              ". 1 schräg gescannte Seite(n) gerade ausgerichtet"));
    EXPECT_EQ(dialogs->messages.back().title, to_wx("Erfolgreich"));
    EXPECT_NE(test_support::poppler_text(dir / "lesbar.pdf", 0).find("Finanzamt Köln"), std::string::npos);
    // Left as scanned, on request.
    tab().straighten_check->SetValue(false);
    dialogs->file_answers.push_back({path("schraeg.pdf")});
    click(tab().recognize_button);
    // Compared as a whole, so this also proves that the sentence about straightened pages is gone
    // once the box is unticked.
    EXPECT_EQ(status(), to_wx("Text auf 1 von 1 Seite(n) erkannt, gespeichert unter " + (dir / "schraeg.pdf").string()));
}
#endif

}  // namespace
}  // namespace ferolin::ui
