/*
 * Drives the signing tab as a user would, by setting fields, sending selection events and
 * clicking, then compares the message boxes, the status line and the file dialogs with what is
 * expected. Answers for dialogs are queued before the click that opens them, and a file dialog
 * without an answer counts as cancelled. File requests add up over a whole test, so their number
 * tells whether a save dialog was reached, while messages are cleared before each signing attempt.
 * The fixture reports MuPDF as available in every build, so tests that need the real library skip
 * themselves where it is not compiled in.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/ui/mainframe.h"
#include "ferolin/ui/text.h"
#include "ferolin/ui/tools_panel.h"
#include "support/capabilities_override.h"
#include "support/fixtures.h"
#include "support/scripted_dialogs.h"
#include "support/window_fixture.h"

namespace ferolin::ui {
namespace {

using test_support::click;
using test_support::ScriptedDialogs;
using test_support::TempDir;
using test_support::write_test_pdf;

class SignTabTest : public test_support::WindowTest {
protected:
    void SetUp() override {
        // The checks before signing run the same in a build without MuPDF.
        saved_mupdf = capabilities().mupdf;
        // The real value is saved just before this, so that TearDown can restore it and other
        // tests see the build as it is.
        test_support::set_mupdf_available(true);
        WindowTest::SetUp();
        write_test_pdf(dir / "vier.pdf", {.pages = 4});
        write_test_pdf(dir / "sieben.pdf", {.pages = 7});
        // Needs a password to open, for the refusal when the pages are checked.
        write_test_pdf(dir / "geheim.pdf", {.pages = 1, .user_password = "x"});
        // Plain text under an image name: it can be chosen like a picture, but decoding it fails.
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test uses it.
        std::ofstream(dir / "sig.png") << "not checked before signing";
    }
    void TearDown() override {
        test_support::set_mupdf_available(saved_mupdf);
        WindowTest::TearDown();
    }
    // SetSelection changes a wxRadioBox without sending an event. The event is therefore built and
    // processed by hand, otherwise the tab's handler would not run and fields would keep their old
    // enabled state.
    void select(wxRadioBox* box, int item) {
        box->SetSelection(item);
        wxCommandEvent event(wxEVT_RADIOBOX, box->GetId());
        event.SetInt(item);
        event.SetEventObject(box);
        box->ProcessWindowEvent(event);
    }
    // Presses the sign button; returns the single message box shown, or an empty one.
    test_support::ShownMessage sign() {
        dialogs->messages.clear();
        click(tools->sign.sign_button);
        // Several boxes give an empty message just as none does, so an unexpected second box makes
        // the comparisons in the tests fail instead of passing unseen.
        return dialogs->messages.size() == 1 ? dialogs->messages[0] : test_support::ShownMessage{};
    }

    bool saved_mupdf = false;
};

TEST_F(SignTabTest, StartStateAndEnablingRules) {
    EXPECT_TRUE(tools->sign.sign_date_checkbox->GetValue());
    EXPECT_EQ(tools->sign.sign_date_field->GetValue(), wxDateTime::Now().Format("%d.%m.%Y"));
    EXPECT_EQ(tools->sign.sign_mode_choice->GetSelection(), 0);
    EXPECT_EQ(tools->sign.sign_target_choice->GetSelection(), 1);
    EXPECT_EQ(tools->sign.sign_target_pages_field->GetValue(), "1");
    EXPECT_EQ(tools->sign.sign_position_choice->GetSelection(), 0);
    EXPECT_EQ(tools->sign.sign_image_display->GetValue(), to_wx("Keine Bilddatei ausgewählt"));
    // Each group is named once: a box with a label of its own shows no title as well.
    EXPECT_EQ(tools->sign.sign_position_choice->GetLabel(), wxString());
    EXPECT_EQ(tools->sign.sign_target_choice->GetLabel(), to_wx("Zielseite(n)"));

    // Mode 0 comes again at the end to show that leaving mode 2 disables the name field, not
    // merely that it starts disabled.
    const struct {
        int mode;
        bool image, name;
    } modes[] = {{0, false, false}, {1, true, false}, {2, false, true}, {0, false, false}};
    for (const auto& m : modes) {
        select(tools->sign.sign_mode_choice, m.mode);
        EXPECT_EQ(tools->sign.sign_image_display->IsEnabled(), m.image) << m.mode;
        EXPECT_EQ(tools->sign.sign_image_button->IsEnabled(), m.image) << m.mode;
        EXPECT_EQ(tools->sign.sign_name_field->IsEnabled(), m.name) << m.mode;
    }
    // Target 1 uses the page field and target 0, all pages, does not, so the field follows the
    // selection.
    EXPECT_TRUE(tools->sign.sign_target_pages_field->IsEnabled());
    select(tools->sign.sign_target_choice, 0);
    EXPECT_FALSE(tools->sign.sign_target_pages_field->IsEnabled());
    // Unlike the fields above, the date field stays editable when its box is unticked.
    tools->sign.sign_date_checkbox->SetValue(false);
    EXPECT_TRUE(tools->sign.sign_date_field->IsEnabled());
}

TEST_F(SignTabTest, HintsForMissingInputs) {
    // Without a source this hint comes first, before the other inputs are looked at.
    EXPECT_EQ(sign().text, to_wx("Bitte oben zuerst eine PDF-Quelldatei auswählen."));
    choose_source("vier.pdf");
    struct Case {
        bool date_ticked;
        const char* date;
        int mode;
        const char* name;
        const char* hint;
    };
    // Each row leaves one thing missing. Text of spaces alone counts as empty, for the date as for
    // the name. In the second row the date is filled in but unticked, so with mode 0 there is
    // nothing to place. In the third a ticked date does not make up for the missing image.
    const Case cases[] = {
        {true, "   ", 2, "Anna", "Bitte einen Datumstext eingeben oder das Häkchen 'Datum einfügen' entfernen."},
        {false, "1.1.2027", 0, "", "Bitte mindestens ein Datum oder eine Unterschrift auswählen."},
        {true, "1.1.2027", 1, "", "Bitte eine Bilddatei für die Unterschrift auswählen."},
        {false, "", 2, "  ", "Bitte einen Namen für die Schreibschrift-Unterschrift eingeben."},
    };
    for (const auto& c : cases) {
        tools->sign.sign_date_checkbox->SetValue(c.date_ticked);
        tools->sign.sign_date_field->SetValue(to_wx(c.date));
        select(tools->sign.sign_mode_choice, c.mode);
        tools->sign.sign_name_field->SetValue(to_wx(c.name));
        const auto shown = sign();
        EXPECT_EQ(shown.text, to_wx(c.hint));
        EXPECT_EQ(shown.title, to_wx("Hinweis"));
        EXPECT_EQ(shown.style, wxOK | wxICON_INFORMATION);
    }
    // The one request belongs to choosing the source.
    EXPECT_EQ(dialogs->file_requests.size(), 1u) << "no save dialog";
    EXPECT_EQ(status(), to_wx("Quelldatei ausgewählt: vier.pdf"));
}

TEST_F(SignTabTest, MissingMuPdfShowsPackageBox) {
    choose_source("vier.pdf");
    // Overrides the value from SetUp for this test; TearDown restores the real one.
    test_support::set_mupdf_available(false);
    const auto shown = sign();
    EXPECT_EQ(shown.title, to_wx("Paket fehlt"));
    EXPECT_EQ(shown.style, wxOK | wxICON_ERROR);
    EXPECT_TRUE(shown.text.StartsWith(to_wx("Diese Funktion benötigt das zusätzliche Paket 'MuPDF'.")));
    // A build without MuPDF says so instead of asking for an installation that cannot help.
    EXPECT_EQ(shown.text.Contains(to_wx("wurde ohne dieses Paket erstellt")), !MUPDF_BUILT_IN) << shown.text;
}

TEST_F(SignTabTest, PageChoiceErrorsComeBeforeTheSaveDialog) {
    // Date and mode keep their start values, a ticked date and no signature, so the page field is
    // the only input that can fail. The range 1-4 in the second message comes from the four pages
    // of the source. The word "alle" is no page number in either spelling, and the message quotes
    // it without the leading space.
    choose_source("vier.pdf");
    const std::pair<const char*, const char*> cases[] = {
        {"", "Bitte Seitenzahlen eingeben, z. B. 1,3,5-8"},
        {"0", "Seite 0 liegt außerhalb des gültigen Bereichs (1-4)."},
        {" alle", "Ungültige Seitenzahl: alle"},
        {"Alle", "Ungültige Seitenzahl: Alle"},
    };
    for (const auto& [text, message] : cases) {
        tools->sign.sign_target_pages_field->SetValue(to_wx(text));
        // Focus is moved away first, so finding it in the page field afterwards proves that the
        // failed check put it there.
        tools->sign.sign_button->SetFocus();
        const auto shown = sign();
        EXPECT_TRUE(focused(tools->sign.sign_target_pages_field));
        EXPECT_EQ(shown.text, to_wx(message));
        EXPECT_EQ(shown.title, to_wx("Fehler in der Eingabe"));
        EXPECT_EQ(shown.style, wxOK | wxICON_ERROR);
    }
    // A protected file can be chosen; the refusal comes only when signing needs its pages.
    choose_source("geheim.pdf");
    tools->sign.sign_target_pages_field->SetValue("1");
    EXPECT_EQ(sign().text, to_wx("Datei ist passwortgeschützt."));
    EXPECT_EQ(dialogs->file_requests.size(), 2u) << "only the source choices";
}

TEST_F(SignTabTest, ChosenImageSurvivesKindSwitches) {
#ifndef FEROLIN_WITH_MUPDF
    GTEST_SKIP() << "signing needs MuPDF";
#endif
    choose_source("vier.pdf");
    select(tools->sign.sign_mode_choice, 1);
    // No answer is queued, so the path must stay unset.
    click(tools->sign.sign_image_button);  // cancelled
    EXPECT_FALSE(tools->sign.sign_signature_image_path.has_value());
    dialogs->file_answers.push_back({path("sig.png")});
    click(tools->sign.sign_image_button);
    EXPECT_EQ(dialogs->file_requests.back().wildcard, to_wx("Bilddateien (*.png;*.jpg;*.jpeg)|*.png;*.jpg;*.jpeg"));
    EXPECT_EQ(status(), to_wx("Unterschrift-Bilddatei ausgewählt: sig.png"));
    EXPECT_EQ(tools->sign.sign_image_display->GetValue(), path("sig.png"));
    // Switching to the name and back must not drop the path. If it did, the next attempt would
    // stop at the hint for a missing image and never ask where to save.
    select(tools->sign.sign_mode_choice, 2);
    select(tools->sign.sign_mode_choice, 1);
    dialogs->file_answers.push_back({path("out.pdf")});
    const auto shown = sign();  // the dummy image cannot be decoded: the failure names the operation
    EXPECT_EQ(shown.title, to_wx("Fehler"));
    EXPECT_TRUE(status().StartsWith(to_wx("Fehler beim Signieren: ")));
    EXPECT_EQ(dialogs->file_requests.back().message, to_wx("Signierte PDF speichern als"));
}

TEST_F(SignTabTest, SigningReportsWhereDateAndNameLanded) {
#ifndef FEROLIN_WITH_MUPDF
    GTEST_SKIP() << "signing needs MuPDF";
#endif
    choose_source("vier.pdf");
    select(tools->sign.sign_mode_choice, 2);
    // The date is still ticked, so date and name are both placed. The spaces around the name must
    // not get in the way.
    tools->sign.sign_name_field->SetValue(to_wx("  Jürgen Größe "));
    tools->sign.sign_target_pages_field->SetValue("2");
    // Given without an extension; the reports below must show the completed signiert.pdf.
    dialogs->file_answers.push_back({path("signiert")});
    const auto shown = sign();
    const wxString out = path("signiert.pdf");
    const wxString summary = to_wx("Seite 2: im rechten Bereich, etwa 5.1 cm vom unteren Seitenrand entfernt.");
    EXPECT_EQ(status(),
              to_wx("Erfolg: Datum/Unterschrift auf 1 Seite(n) eingefügt, gespeichert unter ") + out + ". " + summary);
    EXPECT_EQ(shown.text,
              to_wx("Datum und/oder Unterschrift wurden auf 1 Seite(n) eingefügt. Datei gespeichert unter:\n") + out +
                  "\n\n" + summary);
    EXPECT_EQ(shown.title, to_wx("Erfolgreich"));

    choose_source("sieben.pdf");
    // All seven pages share one position, so the report sums them up in a single sentence instead
    // of listing each page. Position 2 moves the text to the left area.
    select(tools->sign.sign_target_choice, 0);
    select(tools->sign.sign_position_choice, 2);
    tools->sign.sign_target_pages_field->SetValue("kein Seitenwert");  // ignored for all pages
    dialogs->file_answers.push_back({path("alle.pdf")});
    sign();
    EXPECT_TRUE(status().Contains(to_wx("auf 7 Seite(n) eingefügt")));
    EXPECT_TRUE(
        status().EndsWith(to_wx("Auf 7 Seite(n) wurde die übliche Position verwendet: im linken Bereich, etwa "
                                "5.1 cm vom unteren Seitenrand entfernt.")));
}

TEST_F(SignTabTest, LettersThatCannotBeDrawnAreRefusedBeforeTheSaveDialog) {
#ifndef FEROLIN_WITH_MUPDF
    GTEST_SKIP() << "the letters are checked against MuPDF's fonts";
#endif
    choose_source("vier.pdf");
    select(tools->sign.sign_mode_choice, 2);
    // The message names the first letter that the fonts cannot draw. The check happens before a
    // save name is asked for.
    tools->sign.sign_name_field->SetValue(to_wx("王小明"));
    const auto shown = sign();
    EXPECT_EQ(shown.title, to_wx("Fehler in der Eingabe"));
    EXPECT_TRUE(shown.text.StartsWith(to_wx("Der Name enthält Zeichen, die nicht dargestellt werden können: 王")));
    EXPECT_EQ(dialogs->file_requests.size(), 1u) << "no save dialog";
}

TEST_F(SignTabTest, AnExistingCompletedNameIsKeptAfterNo) {
    choose_source("vier.pdf");
    std::ofstream(dir / "vertrag.pdf") << "alt";
    // The file dialog returns "vertrag", which does not exist. The clash appears only after .pdf
    // is added, so the tab has to ask about replacing by itself.
    dialogs->file_answers.push_back({path("vertrag")});
    dialogs->message_answers.push_back(wxNO);
    const auto shown = sign();
    // The question is the only box: after No there is neither a success nor an error message, and
    // the status line stays as it was. Signing is never reached, so this runs without MuPDF too.
    EXPECT_EQ(shown.text, to_wx("Die Datei „vertrag.pdf“ existiert bereits. Möchten Sie sie ersetzen?"));
    EXPECT_EQ(test_support::read_bytes(dir / "vertrag.pdf"), "alt");
    EXPECT_EQ(status(), to_wx("Quelldatei ausgewählt: vier.pdf"));
}

TEST_F(SignTabTest, APathWithBracesKeepsThemInTheReport) {
    // Inserted text is not searched for placeholders again: the {1} inside the first argument
    // stays, and only the one in the pattern becomes x. This part needs no MuPDF and runs before
    // the skip.
    EXPECT_EQ(format("{0} und {1}", {to_wx("Angebot {1}"), to_wx("x")}), to_wx("Angebot {1} und x"));
#ifndef FEROLIN_WITH_MUPDF
    GTEST_SKIP() << "signing needs MuPDF";
#endif
    // The folder must exist before the result can be saved in it. Its braces look like a
    // placeholder and have to reach the status line unchanged.
    std::filesystem::create_directory(dir / "Angebot {2}");
    choose_source("vier.pdf");
    dialogs->file_answers.push_back({path("Angebot {2}/signiert.pdf")});
    sign();
    EXPECT_TRUE(status().StartsWith(to_wx("Erfolg: Datum/Unterschrift auf 1 Seite(n) eingefügt, gespeichert unter ") +
                                    path("Angebot {2}/signiert.pdf") + ". Seite 1: im rechten Bereich"))
        << status();
}

}  // namespace
}  // namespace ferolin::ui
