// The black-border tab with scripted dialogs.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "ferolin/operations/merging.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/ui/text.h"
#include "support/capabilities_override.h"
#include "support/fixtures.h"
#include "support/window_fixture.h"

namespace ferolin::ui {
namespace {

using test_support::click;
using test_support::read_bytes;
using test_support::write_test_pdf;

// A black strip 30 pt high along the bottom edge, as PDF space counts y upwards from there.
constexpr const char* BORDER = "0 g 0 0 595 30 re f\n";

// The window, the scripted dialogs and the temporary directory come from WindowTest; this adds the
// tab under test and a way to take message boxes one at a time.
class BorderTabTest : public test_support::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        tab = &tools->borders;
    }
    // The one message box shown since the last call, as title and text.
    std::pair<wxString, wxString> only_message() {
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // The check for empty below therefore has to keep back() from an empty list. Clearing
        // afterwards lets the next call count from zero.
        EXPECT_EQ(dialogs->messages.size(), 1u);
        if (dialogs->messages.empty()) return {};
        const auto shown = dialogs->messages.back();
        dialogs->messages.clear();
        return {shown.title, shown.text};
    }
    BorderTab* tab = nullptr;
};

#ifdef FEROLIN_WITH_MUPDF
TEST_F(BorderTabTest, CheckAndRemoveReportPagesAndCounts) {
    // Borders on pages 1 and 5 of eight.
    write_test_pdf(dir / "eins.pdf", {.pages = 1, .extra_content = BORDER});
    write_test_pdf(dir / "drei.pdf", {.pages = 3});
    write_test_pdf(dir / "Scan.final.pdf", {.pages = 1});
    // The page numbers follow from the order of the inputs: 1 + 3 + 1 + 3 pages, so the bordered
    // file supplies pages 1 and 5 of eight.
    merge_pdfs({path("eins.pdf").ToStdString(), path("drei.pdf").ToStdString(), path("eins.pdf").ToStdString(),
                path("drei.pdf").ToStdString()},
               (dir / "Scan.final.pdf").string());
    choose_source("Scan.final.pdf");
    click(tab->check_border_button);
    EXPECT_EQ(status(), to_wx("Prüfung abgeschlossen: schwarze Rahmen auf Seite(n) 1, 5 gefunden."));
    EXPECT_EQ(only_message(),
              std::pair(to_wx("Schwarze Rahmen gefunden"),
                        to_wx("Schwarze Scanrahmen wurden auf 2 Seite(n) gefunden:\nSeite(n): 1, 5\n\nKlicken Sie auf "
                              "'Rahmen entfernen und speichern', um die bereinigte Datei zu speichern.")));

    // The answer has to be queued before the click, since the dialog is answered while the click
    // is handled. It has no extension; the result below shows that ".pdf" is added.
    dialogs->file_answers.push_back({path("sauber")});
    click(tab->remove_border_button);
    // Only the last extension is cut off, so the dot inside "Scan.final" survives in the suggested
    // name.
    EXPECT_EQ(dialogs->file_requests.back().default_name, to_wx("Scan.final_ohne_Rahmen.pdf"));
    EXPECT_EQ(dialogs->file_requests.back().message, to_wx("Bereinigte PDF speichern als"));
    EXPECT_EQ(status(), to_wx("Erfolg: Rahmen auf 2 von 8 Seite(n) entfernt, gespeichert unter ") + path("sauber.pdf"));
    EXPECT_EQ(only_message(), std::pair(to_wx("Erfolgreich"),
                                        to_wx("Schwarze Rahmen wurden auf 2 von 8 Seite(n) entfernt. Die bereinigte "
                                              "Datei wurde gespeichert unter:\n") +
                                            path("sauber.pdf")));

    // Without any border, removing still asks for a target and saves a copy, but status and
    // message say that nothing was changed.
    choose_source("drei.pdf");
    click(tab->check_border_button);
    EXPECT_EQ(status(), to_wx("Prüfung abgeschlossen: kein schwarzer Rahmen gefunden."));
    EXPECT_EQ(only_message().first, to_wx("Kein schwarzer Rahmen gefunden"));
    dialogs->file_answers.push_back({path("kopie.pdf")});
    click(tab->remove_border_button);
    EXPECT_EQ(status(), to_wx("Abgeschlossen: kein schwarzer Rahmen gefunden, Datei wurde unverändert gespeichert."));
    EXPECT_EQ(only_message(), std::pair(to_wx("Kein Rahmen gefunden"),
                                        to_wx("In der ausgewählten Datei wurden keine schwarzen Rahmen gefunden. Die "
                                              "Datei wurde unverändert gespeichert unter:\n") +
                                            path("kopie.pdf")));
}

TEST_F(BorderTabTest, AProtectedSourceFailsAfterTheSaveDialog) {
    write_test_pdf(dir / "geheim.pdf", {.pages = 1, .user_password = "x", .extra_content = BORDER});
    choose_source("geheim.pdf");
    std::ofstream(dir / "alt.pdf") << "keep me";
    dialogs->file_answers.push_back({path("alt.pdf")});
    // alt.pdf exists, so the tab asks before replacing it. That question is the first of the two
    // messages below, the error the second.
    dialogs->message_answers.push_back(wxYES);  // replace it
    click(tab->remove_border_button);
    EXPECT_EQ(status(), to_wx("Fehler beim Entfernen der Rahmen: Datei ist passwortgeschützt."));
    // ASSERT, because the lines below index both messages.
    ASSERT_EQ(dialogs->messages.size(), 2u);
    EXPECT_EQ(dialogs->messages[0].title, to_wx("Ersetzen bestätigen"));
    EXPECT_EQ(std::pair(dialogs->messages[1].title, dialogs->messages[1].text),
              std::pair(to_wx("Fehler"), to_wx("Datei ist passwortgeschützt.")));
    // Even after the user agreed to replace the file, a failure leaves the old one as it was.
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "keep me");
}
#endif

// Stands outside the conditional block, so it runs in builds with and without MuPDF.
TEST_F(BorderTabTest, WithoutRenderingOnlyThePackageBoxAppears) {
    write_test_pdf(dir / "a.pdf", {.pages = 1});
    choose_source("a.pdf");
    // The flag outlives this test. It is put back to its former value, not to true, because a
    // build without MuPDF starts with false.
    const bool saved = capabilities().mupdf;
    test_support::set_mupdf_available(false);
    for (wxButton* button : {tab->check_border_button, tab->remove_border_button}) {
        click(button);
        const auto [title, text] = only_message();
        EXPECT_EQ(title, to_wx("Paket fehlt"));
        EXPECT_TRUE(text.StartsWith(to_wx("Für diese Funktion werden die Pakete 'MuPDF' und 'Numerik' benötigt. ")));
    }
    test_support::set_mupdf_available(saved);
    // The status line is still the one from choosing the source, and the one file request counted
    // below is that choice as well.
    EXPECT_EQ(status(), to_wx("Quelldatei ausgewählt: a.pdf")) << "no status text";
    EXPECT_EQ(dialogs->file_requests.size(), 1u) << "no save dialog";
}

}  // namespace
}  // namespace ferolin::ui
