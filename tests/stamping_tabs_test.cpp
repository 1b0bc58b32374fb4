// The compression, watermark and page-number tabs with scripted dialogs.
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/ui/text.h"
#include "support/capabilities_override.h"
#include "support/fixtures.h"
#include "support/window_fixture.h"
#ifdef FEROLIN_WITH_MUPDF
#include "support/mupdf_probe.h"
#endif

namespace ferolin::ui {
namespace {

using test_support::click;
using test_support::ShownMessage;
using test_support::write_test_pdf;

// Drives the compression, watermark and page-number controls of the tool window by setting fields
// and clicking buttons, then compares the status line, the message box and the saved PDF with what
// the user should get. SetUp writes a three-page brief.pdf and chooses it as the source, which
// already accounts for one entry in `dialogs->file_requests`. A test that expects a save must
// queue its path in `file_answers` before the click. Each message box is taken through
// `only_message`, which also empties the record for the next click.
class StampingTabsTest : public test_support::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Must follow the base SetUp, because the pointer leads into `tools`.
        tabs = &tools->stamping;
        write_test_pdf(dir / "brief.pdf", {.pages = 3});
        choose_source("brief.pdf");
    }
    // With no message recorded it returns an empty ShownMessage, so the caller's comparison fails
    // instead of `back()` reading an empty vector. Clearing afterwards lets the next call count
    // only newer messages.
    ShownMessage only_message() {
        EXPECT_EQ(dialogs->messages.size(), 1u);
        const auto shown = dialogs->messages.empty() ? ShownMessage{} : dialogs->messages.back();
        dialogs->messages.clear();
        return shown;
    }
    StampingTabs* tabs = nullptr;
};

TEST_F(StampingTabsTest, CompressionReportsMeasuredSizes) {
    EXPECT_EQ(tools->compression.compress_quality_choice->GetSelection(), 1) << "Mittel at the start";
    // The answer has no extension, yet the file is looked for as klein.pdf: the tab has to append
    // it.
    dialogs->file_answers.push_back({path("klein")});
    click(tools->compression.compress_button);
    EXPECT_EQ(dialogs->file_requests.back().message, to_wx("Komprimierte PDF speichern als"));
    // Both sizes stay unrounded so that the saving comes from the exact ratio. For example, 2.4 KB
    // and 1.6 KB would both print as 2 KB, yet the saving prints as 33 %.
    const double before = std::filesystem::file_size(dir / "brief.pdf") / 1024.0;
    const double after = std::filesystem::file_size(dir / "klein.pdf") / 1024.0;
    const auto whole = [](double value) { return wxString::Format("%.0f", value); };
    const wxString saving = whole(100 * (1 - after / before));
    // The letter holds no image: every quality gives this file, and the user hears so.
    const wxString same = to_wx("Kein Bild ließ sich verkleinern, daher ergibt jede Bildqualität dieselbe Datei.");
    EXPECT_EQ(status(), "Erfolg: Komprimiert von " + whole(before) + " KB auf " + whole(after) + " KB (" + saving +
                            "% kleiner), gespeichert unter " + path("klein.pdf") + ". " + same);
    const ShownMessage shown = only_message();
    EXPECT_EQ(shown.title, to_wx("Erfolgreich"));
    EXPECT_EQ(shown.text, "Die Datei wurde komprimiert.\nVorher: " + whole(before) + " KB\nNachher: " + whole(after) +
                              " KB\nErsparnis: " + saving + "%\n\nGespeichert unter:\n" + path("klein.pdf") + "\n\n" +
                              same);
}

#ifdef FEROLIN_WITH_MUPDF
TEST_F(StampingTabsTest, WatermarkTextIsTrimmedAndChecked) {
    tabs->watermark_text_field->SetValue("   ");
    click(tabs->watermark_button);
    EXPECT_EQ(only_message().text, to_wx("Bitte einen Wasserzeichen-Text eingeben."));
    EXPECT_TRUE(focused(tabs->watermark_text_field));

    tabs->watermark_text_field->SetValue(to_wx("Entwurf 王"));
    click(tabs->watermark_button);
    const ShownMessage refused = only_message();
    EXPECT_EQ(refused.title, to_wx("Fehler in der Eingabe"));
    EXPECT_NE(refused.text.Find(to_wx("王 (U+738B)")), wxNOT_FOUND);
    // The single request is the source chosen in SetUp.
    EXPECT_EQ(dialogs->file_requests.size(), 1u) << "refused before the save dialog";

    tabs->watermark_text_field->SetValue(to_wx("  Entwurf  "));
    dialogs->file_answers.push_back({path("entwurf")});
    click(tabs->watermark_button);
    EXPECT_EQ(dialogs->file_requests.back().message, to_wx("PDF mit Wasserzeichen speichern als"));
    EXPECT_EQ(status(), to_wx("Erfolg: Wasserzeichen eingefügt, gespeichert unter ") + path("entwurf.pdf"));
    EXPECT_EQ(only_message().text,
              to_wx("Das Wasserzeichen wurde eingefügt. Datei gespeichert unter:\n") + path("entwurf.pdf"));
    // Page index 2 is the third and last page, so a stamp on the first page alone would not pass.
    bool stamped = false;
    for (const auto& line : test_support::text_lines(dir / "entwurf.pdf", 2)) stamped = stamped || line.text == "Entwurf";
    EXPECT_TRUE(stamped) << "stamped without the blanks around it";
}

TEST_F(StampingTabsTest, PageNumbersFollowTheChoices) {
    EXPECT_EQ(tabs->page_number_start->GetValue(), 1);
    EXPECT_EQ(tabs->page_number_position->GetSelection(), 0) << "Unten Mitte at the start";
    struct Case {
        int selection;
        double x;  // of the label "5" on the 595 pt wide page
    };
    // 6.116 pt is the width of one digit and 24 pt the side margin. Selection 0 centres the label
    // at x = 294.442, selection 1 sets it right at 564.884, and selection 2 starts it at 24.
    for (const Case c : {Case{0, (595 - 6.116) / 2}, Case{1, 595 - 24 - 6.116}, Case{2, 24}}) {
        SCOPED_TRACE(c.selection);
        tabs->page_number_start->SetValue(5);
        tabs->page_number_position->SetSelection(c.selection);
        // A name of its own for each round keeps the check from reading an earlier round's output.
        const std::string name = "nummern" + std::to_string(c.selection) + ".pdf";
        dialogs->file_answers.push_back({path(name)});
        click(tabs->page_number_button);
        EXPECT_EQ(status(), to_wx("Erfolg: Seitenzahlen eingefügt, gespeichert unter ") + path(name));
        EXPECT_EQ(only_message().text,
                  to_wx("Die Seitenzahlen wurden eingefügt. Datei gespeichert unter:\n") + path(name));
        // Stays empty unless a line on the first page reads exactly "5"; the ASSERT below then
        // ends the test before `*x` is read.
        std::optional<double> x;
        for (const auto& line : test_support::text_lines(dir / name, 0))
            if (line.text == "5") x = line.x;
        ASSERT_TRUE(x.has_value());
        EXPECT_NEAR(*x, c.x, 0.05);
    }
    EXPECT_EQ(dialogs->file_requests.back().message, to_wx("PDF mit Seitenzahlen speichern als"));
}
#endif

// Stands outside the FEROLIN_WITH_MUPDF block, so it runs in builds with and without the library.
TEST_F(StampingTabsTest, StampingNeedsMuPdf) {
    // Kept so the override can be undone below; otherwise tests running later in the same process
    // would see the changed value. The checks in between are EXPECTs, which do not return early
    // and skip the restore.
    const bool saved = capabilities().mupdf;
    test_support::set_mupdf_available(false);
    // A usable text rules out the empty-text message as the reason for the refusal.
    tabs->watermark_text_field->SetValue("Entwurf");
    for (wxButton* button : {tabs->watermark_button, tabs->page_number_button}) {
        click(button);
        EXPECT_EQ(only_message().title, to_wx("Paket fehlt"));
    }
    test_support::set_mupdf_available(saved);
    EXPECT_EQ(dialogs->file_requests.size(), 1u) << "no save dialog";
}

}  // namespace
}  // namespace ferolin::ui
