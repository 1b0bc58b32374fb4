/*
 * Drives the tool tabs of the main window through simulated clicks and scripted dialogs, then
 * checks the status line, the message boxes, the recorded dialog requests and the PDF files on
 * disk. The answers for file, folder and message dialogs are queued on the shared `dialogs` object
 * before the click that uses them; a file or folder dialog with no queued answer counts as
 * cancelled. Requests and messages pile up there during a test, so counts cover everything since
 * the test began or since the last clear. Page labels such as "P3" or "F5" show which source page
 * ended up where in an output.
 */
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "ferolin/operations/tools.h"
#include "ferolin/ui/mainframe.h"
#include "ferolin/ui/text.h"
#include "ferolin/ui/tools_panel.h"
#include "support/fixtures.h"
#include "support/scripted_dialogs.h"
#include "support/window_fixture.h"

namespace ferolin::ui {
namespace {

using test_support::click;
using test_support::labels;
using test_support::page_labels;
using test_support::ScriptedDialogs;
using test_support::ShownMessage;
using test_support::TempDir;
using test_support::write_test_pdf;

// Adds three source files to the window fixture: ten pages labelled P1 to P10, five labelled F1 to
// F5, and a two-page file that needs a password. The tests tell a wrong page order from a right
// one by these labels.
class ToolTabsTest : public test_support::WindowTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the files below and the tests rely on what it
        // prepares.
        WindowTest::SetUp();
        write_test_pdf(dir / "zehn.pdf", {.pages = 10});
        write_test_pdf(dir / "fuenf.pdf", {.pages = 5, .label_prefix = "F"});
        write_test_pdf(dir / "geheim.pdf", {.pages = 2, .user_password = "x"});
    }
    // Queues one path in the test's directory as the answer to a coming file dialog. It must run
    // before the click, since the dialog is answered while the click is being handled.
    void answer_save(const std::string& name) { dialogs->file_answers.push_back({path(name)}); }
    // Checks that exactly one message box came up since the messages were last cleared, then
    // clears them so that the next call starts from zero. The ASSERT leaves only this helper, not
    // the calling test; the messages then stay in the list and later calls fail as well.
    void expect_only_message(const char* text, const char* title, long style) {
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0].text, to_wx(text));
        EXPECT_EQ(dialogs->messages[0].title, to_wx(title));
        EXPECT_EQ(dialogs->messages[0].style, style);
        dialogs->messages.clear();
    }
};

// The notebook must follow the order of the tools() table, since a page index is used as a tool
// index here. The first two titles are also written out, so a change to the table itself is
// noticed.
TEST_F(ToolTabsTest, NotebookHoldsOneTabPerToolInTheTablesOrder) {
    ASSERT_EQ(frame->notebook->GetPageCount(), ferolin::tools().size());
    EXPECT_EQ(frame->notebook->GetPageText(0), to_wx("PDF zusammenfügen"));
    EXPECT_EQ(frame->notebook->GetPageText(1), to_wx("PDF Trennen"));
    // The native GTK widget is asked as well, because a page can have its text in wxWidgets while
    // GTK has no label widget for its tab.
    GtkNotebook* strip = GTK_NOTEBOOK(frame->notebook->GetHandle());
    for (std::size_t i = 0; i < ferolin::tools().size(); ++i) {
        EXPECT_EQ(frame->notebook->GetPageText(i), to_wx(tab_name(ferolin::tools()[i])));
        EXPECT_NE(gtk_notebook_get_tab_label(strip, frame->notebook->GetPage(i)->GetHandle()), nullptr) << i;
    }
    // The first page, for merging, has no source box. The path displays therefore start at page 1,
    // and display i belongs to page i + 1.
    const std::size_t tool_tabs = ferolin::tools().size() - 1;
    ASSERT_EQ(tools->path_displays.size(), tool_tabs);
    for (std::size_t i = 0; i < tool_tabs; ++i) {
        EXPECT_EQ(tools->path_displays[i]->GetParent(), frame->notebook->GetPage(i + 1));
        EXPECT_EQ(tools->path_displays[i]->GetValue(), to_wx("Keine Datei ausgewählt"));
        EXPECT_EQ(tools->path_displays[i]->GetName(), to_wx("Pfad der ausgewählten PDF-Datei"));
    }
}

// Beyond the source box, every tool tab holds the button that runs its tool.
TEST_F(ToolTabsTest, EveryToolTabHasItsActionButton) {
    // Starts at 1 to pass over the merge page, which has no source box.
    for (std::size_t page = 1; page < frame->notebook->GetPageCount(); ++page) {
        // Walks the page's whole window tree with an explicit stack, so a button is found however
        // deeply it is nested in boxes and panels.
        std::vector<wxWindow*> pending{frame->notebook->GetPage(page)};
        int actions = 0;
        while (!pending.empty()) {
            wxWindow* window = pending.back();
            pending.pop_back();
            for (wxWindow* child : window->GetChildren()) pending.push_back(child);
            const auto* button = dynamic_cast<wxButton*>(window);
            // The condition adds 1 or 0. The button that chooses the source is left out by its
            // name, and a disabled button does not count, so a tab holding nothing else to press
            // ends with 0 and fails.
            actions += button && button->GetName() != to_wx("PDF-Quelldatei auswählen") && button->IsEnabled();
        }
        EXPECT_GE(actions, 1) << frame->notebook->GetPageText(page);
    }
}

// One chosen source is shared by all tool tabs: a choice made once must reach every path display,
// and a cancelled dialog must change neither the path, the displays nor the status.
TEST_F(ToolTabsTest, ChosenSourceShowsOnAllTabsAndCancelKeepsIt) {
    choose_source("zehn.pdf");
    for (auto* field : tools->path_displays) EXPECT_EQ(field->GetValue(), path("zehn.pdf"));
    EXPECT_EQ(status(), to_wx("Quelldatei ausgewählt: zehn.pdf"));
    EXPECT_EQ(dialogs->file_requests.back().parent, frame->notebook);
    EXPECT_EQ(dialogs->file_requests.back().message, to_wx("PDF-Datei auswählen"));
    EXPECT_EQ(dialogs->file_requests.back().style, wxFD_OPEN | wxFD_FILE_MUST_EXIST);

    // A marker text makes an untouched status line visible; the old success text would look the
    // same if the handler had written it again.
    frame->set_status(to_wx("vorher"));
    wxCommandEvent event;
    tools->on_choose_file(event);  // cancelled
    EXPECT_EQ(tools->current_path, path("zehn.pdf"));
    for (auto* field : tools->path_displays) EXPECT_EQ(field->GetValue(), path("zehn.pdf"));
    EXPECT_EQ(status(), to_wx("vorher"));
}

// Pressing a tool without a source must end in a hint, with no file or folder dialog opened and
// the status left at its starting text.
TEST_F(ToolTabsTest, EveryToolNeedsASourceFirst) {
    for (wxButton* button : {tools->pages.split_button, tools->pages.remove_button, tools->pages.extract_button, tools->pages.rotate_button}) {
        // Brings the button's own tab to the front first. A control on a hidden page cannot take
        // the focus, and the focus is checked below.
        for (std::size_t page = 0; page < frame->notebook->GetPageCount(); ++page)
            if (frame->notebook->GetPage(page)->IsDescendant(button)) frame->notebook->SetSelection(page);
        click(button);
        expect_only_message("Bitte oben zuerst eine PDF-Quelldatei auswählen.", "Hinweis", wxOK | wxICON_INFORMATION);
        // The focus waits where the user must go next.
        wxButton* choose = nullptr;
        // There are several buttons for choosing the source, so the one on the visible page is
        // looked up; the focus has to land there and not on its twin in another tab.
        for (wxButton* candidate : tools->choose_buttons)
            if (frame->notebook->GetCurrentPage()->IsDescendant(candidate)) choose = candidate;
        ASSERT_TRUE(choose);
        EXPECT_TRUE(focused(choose)) << button->GetLabel();
    }
    EXPECT_TRUE(dialogs->file_requests.empty());
    EXPECT_TRUE(dialogs->folder_requests.empty());
    EXPECT_EQ(status(), to_wx("Bereit."));
}

// The text depends on a flag. By default it asks the user to install the package and restart; with
// false it says that this build was made without the package, where installing it would not help.
TEST_F(ToolTabsTest, MissingPackageTextForOneAndTwoComponents) {
    EXPECT_EQ(ToolsPanel::_missing_package_text({to_wx("MuPDF")}),
              to_wx("Diese Funktion benötigt das zusätzliche Paket 'MuPDF'. Bitte installieren Sie es und starten Sie "
                    "das Programm anschließend neu."));
    EXPECT_EQ(ToolsPanel::_missing_package_text({to_wx("MuPDF")}, false),
              to_wx("Diese Funktion benötigt das zusätzliche Paket 'MuPDF'. Diese Ausgabe von Ferolin wurde ohne dieses "
                    "Paket erstellt; die Funktion steht darin nicht zur Verfügung."));
    // Two components switch the sentence to the plural and join the names with "und".
    EXPECT_TRUE(ToolsPanel::_missing_package_text({to_wx("A"), to_wx("B")})
                    .StartsWith(to_wx("Diese Funktion benötigt die zusätzlichen Pakete 'A' und 'B'.")));
}

// Runs the split three times: with a cancelled folder dialog, with success, and with a protected
// source. The cancelled run must leave status and messages as they were.
TEST_F(ToolTabsTest, SplitIntoChosenFolder) {
    choose_source("fuenf.pdf");
    click(tools->pages.split_button);  // folder dialog cancelled
    EXPECT_EQ(dialogs->folder_requests.back(), to_wx("Zielordner für Einzelseiten auswählen"));
    EXPECT_EQ(dialogs->folder_starts.back(), to_wx(dir.path().string())) << "starts beside the source";
    EXPECT_EQ(status(), to_wx("Quelldatei ausgewählt: fuenf.pdf"));
    EXPECT_TRUE(dialogs->messages.empty());

    // A directory of its own for the output keeps the sources out of the file count below.
    const TempDir out;
    const wxString folder = to_wx(out.path().string());
    dialogs->folder_answers.push_back(folder);
    click(tools->pages.split_button);
    EXPECT_EQ(status(), to_wx("Erfolg: 5 Seiten wurden in ") + folder + to_wx(" gespeichert."));
    // The temporary string lives until the end of the whole call, so the pointer from c_str()
    // stays valid inside the helper.
    expect_only_message(
        ("Die Datei wurde in 5 einzelne Seiten zerlegt und im Ordner gespeichert:\n" + out.path().string()).c_str(),
        "Erfolgreich", wxOK | wxICON_INFORMATION);
    EXPECT_EQ(out.file_names().size(), 5u);

    // Choosing a protected file works; the failure only shows when the split reads it, and is then
    // reported in both the status line and an error box.
    choose_source("geheim.pdf");
    dialogs->folder_answers.push_back(folder);
    click(tools->pages.split_button);
    EXPECT_EQ(status(), to_wx("Fehler beim Zerlegen: Datei ist passwortgeschützt."));
    expect_only_message("Datei ist passwortgeschützt.", "Fehler", wxOK | wxICON_ERROR);
}

// Bad page input must be caught before the save dialog, so the user does not pick a file name for
// nothing.
TEST_F(ToolTabsTest, RemoveValidatesBeforeAskingForOutput) {
    choose_source("zehn.pdf");
    // Pairs of input and message for a source of ten pages: no input at all, a list whose second
    // number lies past the end, and a separator that is not accepted.
    const std::pair<const char*, const char*> rejected[] = {
        {"", "Bitte Seitenzahlen eingeben, z. B. 1,3,5-8"},
        {"3,11", "Seite 11 liegt außerhalb des gültigen Bereichs (1-10)."},
        {"1;2", "Ungültige Seitenzahl: 1;2"},
    };
    for (const auto& [text, message] : rejected) {
        tools->pages.remove_pages_field->SetValue(to_wx(text));
        // Puts the focus on the button first, so that finding it in the field afterwards proves
        // that the handler moved it.
        tools->pages.remove_button->SetFocus();
        click(tools->pages.remove_button);
        expect_only_message(message, "Fehler in der Eingabe", wxOK | wxICON_ERROR);
        EXPECT_TRUE(focused(tools->pages.remove_pages_field)) << "the focus returns to the faulty field";
    }
    // The input "1" would be valid, but it is checked against the page count, which cannot be read
    // from a protected file. The error therefore appears at the input stage, still without a save
    // dialog.
    choose_source("geheim.pdf");
    tools->pages.remove_pages_field->SetValue("1");
    click(tools->pages.remove_button);
    expect_only_message("Datei ist passwortgeschützt.", "Fehler in der Eingabe", wxOK | wxICON_ERROR);
    EXPECT_EQ(dialogs->file_requests.size(), 2u) << "only the two source choices";
    EXPECT_EQ(status(), to_wx("Quelldatei ausgewählt: geheim.pdf"));
}

// Covers a normal removal, one that removes nothing, and one that would remove everything.
TEST_F(ToolTabsTest, RemoveWritesAndReports) {
    choose_source("zehn.pdf");
    // The blank after the comma is allowed. Page 2 and the six pages from 4 to 9 make seven
    // removed pages, which leaves P1, P3 and P10.
    tools->pages.remove_pages_field->SetValue("2, 4-9");
    // Typed without an extension; the result must be saved as "ohne.pdf".
    answer_save("ohne");
    click(tools->pages.remove_button);
    EXPECT_EQ(dialogs->file_requests.back().message, to_wx("PDF ohne entfernte Seiten speichern als"));
    EXPECT_EQ(dialogs->file_requests.back().default_name, wxString());
    EXPECT_EQ(dialogs->file_requests.back().style, wxFD_SAVE);
    EXPECT_EQ(dialogs->file_requests.back().folder, to_wx(dir.path().string()));
    EXPECT_EQ(status(), to_wx("Erfolg: 7 Seite(n) entfernt, gespeichert unter ") + path("ohne.pdf"));
    expect_only_message(
        ("Die Seiten wurden entfernt und das Ergebnis gespeichert unter:\n" + (dir / "ohne.pdf").string()).c_str(),
        "Erfolgreich", wxOK | wxICON_INFORMATION);
    EXPECT_EQ(page_labels(dir / "ohne.pdf"), (std::vector<std::string>{"P1", "P3", "P10"}));

    // A lone comma is not empty input but names no page. Unlike the empty field above, it passes
    // the check and gives a full copy with 0 pages removed.
    tools->pages.remove_pages_field->SetValue(",");
    // The extension is recognised whatever its case, so "kopie.Pdf" does not get a second ".pdf".
    answer_save("kopie.Pdf");
    click(tools->pages.remove_button);
    EXPECT_EQ(status(), to_wx("Erfolg: 0 Seite(n) entfernt, gespeichert unter ") + path("kopie.Pdf"));
    EXPECT_EQ(page_labels(dir / "kopie.Pdf"), labels("P", 1, 10));
    dialogs->messages.clear();

    // All ten numbers are valid, so the save dialog still opens. The refusal comes from the
    // operation itself, which must leave no output file behind.
    tools->pages.remove_pages_field->SetValue("1-10");
    answer_save("leer.pdf");
    click(tools->pages.remove_button);
    EXPECT_EQ(status(), to_wx("Fehler beim Entfernen von Seiten: Es können nicht alle Seiten entfernt werden."));
    expect_only_message("Es können nicht alle Seiten entfernt werden.", "Fehler", wxOK | wxICON_ERROR);
    EXPECT_FALSE(std::filesystem::exists(dir / "leer.pdf"));
    EXPECT_EQ(tools->pages.remove_pages_field->GetValue(), to_wx("1-10")) << "inputs are kept";
}

// The spin fields take their range from the source, but a typed range that does not fit is refused
// and left in place, never silently changed to one that does.
TEST_F(ToolTabsTest, ExtractTakesTheTypedRangeOrRefusesIt) {
    EXPECT_EQ(tools->pages.extract_start->GetMax(), 1);
    choose_source("zehn.pdf");
    EXPECT_EQ(tools->pages.extract_start->GetMax(), 10) << "the range follows the chosen source at once";
    EXPECT_EQ(tools->pages.extract_end->GetMax(), 10);
    tools->pages.extract_start->SetValue(3);
    tools->pages.extract_end->SetValue(5);
    answer_save("mitte");
    click(tools->pages.extract_button);
    EXPECT_EQ(dialogs->file_requests.back().message, to_wx("Extrahierten Bereich speichern als"));
    EXPECT_EQ(page_labels(dir / "mitte.pdf"), labels("P", 3, 5));
    EXPECT_EQ(status(), to_wx("Erfolg: Seiten 3 bis 5 extrahiert, gespeichert unter ") + path("mitte.pdf"));
    expect_only_message(
        ("Der Seitenbereich wurde extrahiert und gespeichert unter:\n" + (dir / "mitte.pdf").string()).c_str(),
        "Erfolgreich", wxOK | wxICON_INFORMATION);

    // Values the new source does not have are refused before the save dialog, not moved.
    tools->pages.extract_start->SetValue(8);
    // Pages 8 to 10 fit the ten-page source but lie wholly outside the five-page one chosen next.
    tools->pages.extract_end->SetValue(10);
    choose_source("fuenf.pdf");
    // Counted after the source was chosen, so an equal count below means that the click opened no
    // further file dialog.
    const auto requests = dialogs->file_requests.size();
    click(tools->pages.extract_button);
    expect_only_message("Ungültiger Seitenbereich. Die Datei hat 5 Seiten.", "Fehler", wxOK | wxICON_ERROR);
    EXPECT_EQ(dialogs->file_requests.size(), requests) << "no save dialog";
    EXPECT_EQ(tools->pages.extract_start->GetValue(), 8);
    EXPECT_EQ(tools->pages.extract_end->GetValue(), 10);
    EXPECT_TRUE(focused(tools->pages.extract_start));
    EXPECT_EQ(status(), to_wx("Quelldatei ausgewählt: fuenf.pdf"));

    // Both numbers lie within 1 to 5, but the range runs backwards. This is only found after the
    // save dialog, hence the status line reports it as a failed extraction here.
    tools->pages.extract_start->SetValue(4);
    tools->pages.extract_end->SetValue(2);
    answer_save("falsch.pdf");
    click(tools->pages.extract_button);
    EXPECT_EQ(status(), to_wx("Fehler beim Extrahieren: Ungültiger Seitenbereich. Die Datei hat 5 Seiten."));
    expect_only_message("Ungültiger Seitenbereich. Die Datei hat 5 Seiten.", "Fehler", wxOK | wxICON_ERROR);

    choose_source("geheim.pdf");
    EXPECT_EQ(tools->pages.extract_end->GetMax(), 5) << "an unreadable source leaves the range";
    click(tools->pages.extract_button);
    expect_only_message("Datei ist passwortgeschützt.", "Fehler", wxOK | wxICON_ERROR);
    // The two additional requests are the save dialog for "falsch.pdf" and the choice of
    // "geheim.pdf"; the last click added none.
    EXPECT_EQ(dialogs->file_requests.size(), requests + 2) << "no save dialog";
}

// The page fields fit the page numbers of a long document once it is chosen, not only "1".
TEST_F(ToolTabsTest, PageFieldsFitTheRangeOfALongDocument) {
    // Page numbers of five digits need clearly more room than the initial maximum of 1.
    write_test_pdf(dir / "lang.pdf", {.pages = 12000});
    choose_source("lang.pdf");
    frame->notebook->SetSelection(3);
    // GTK lays widgets out while events are processed, so several rounds are run before the sizes
    // are read.
    for (int turn = 0; turn < 20; ++turn) wxYield();
    for (wxSpinCtrl* field : {tools->pages.extract_start, tools->pages.extract_end}) {
        int least = 0, natural = 0;
        // Asks GTK for the least width the field needs with its present range; a field narrower
        // than that would cut its number off.
        gtk_widget_get_preferred_width(field->GetHandle(), &least, &natural);
        EXPECT_GE(field->GetSize().x, least);
    }
}

// Rotate, remove and extract must all ask before overwriting. Each is run with two refusals and
// one consent.
TEST_F(ToolTabsTest, AnExistingOutputIsReplacedOnlyAfterYes) {
    // The file offered as the output is the source itself, so its bytes show whether a refused
    // question really left it untouched.
    const std::string original = test_support::read_bytes(dir / "zehn.pdf");
    const struct {
        const char* what;
        wxButton* button;
    } handlers[] = {
        {"rotate", tools->pages.rotate_button}, {"remove", tools->pages.remove_button}, {"extract", tools->pages.extract_button}};
    // Without a page number the remove handler would stop at its input check and never reach the
    // save dialog.
    tools->pages.remove_pages_field->SetValue("1");
    for (const auto& handler : handlers) {
        SCOPED_TRACE(handler.what);
        choose_source("zehn.pdf");
        frame->set_status("vorher");
        // Typed with or without the extension, the same question with "Nein" as its default (the
        // file dialog itself asks nothing: its question would default to replacing).
        for (const char* typed : {"zehn", "zehn.pdf"}) {
            answer_save(typed);
            dialogs->message_answers.push_back(wxNO);
            click(handler.button);
            expect_only_message(("Die Datei „zehn.pdf“ existiert bereits. Möchten Sie sie ersetzen?"),
                                "Ersetzen bestätigen", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
            EXPECT_EQ(dialogs->file_requests.back().style, wxFD_SAVE);
            EXPECT_EQ(test_support::read_bytes(dir / "zehn.pdf"), original) << "No leaves the file as it was";
            EXPECT_EQ(status(), to_wx("vorher"));
        }

        // Written afresh for each handler, because the one before has replaced it. The label Z1
        // occurs in no source, so it can only survive if nothing was written.
        write_test_pdf(dir / "ziel.pdf", {.pages = 1, .label_prefix = "Z"});
        answer_save("ziel");
        dialogs->message_answers.push_back(wxYES);
        click(handler.button);
        // The first message is the question, the second the report of success.
        ASSERT_EQ(dialogs->messages.size(), 2u);
        EXPECT_EQ(dialogs->messages[1].title, to_wx("Erfolgreich"));
        EXPECT_NE(page_labels(dir / "ziel.pdf"), labels("Z", 1, 1)) << "Yes replaces it";
        dialogs->messages.clear();
    }
}

// Several clashing names lead to a single question that gives their number, not to one question
// per file.
TEST_F(ToolTabsTest, SplitAsksOnceBeforeReplacingEarlierPages) {
    choose_source("fuenf.pdf");
    const TempDir out;
    // Two of the five names that the split will use, for pages 2 and 4, are already taken; hence
    // the 2 in the question.
    write_test_pdf(out / "fuenf_Seite_002.pdf", {.pages = 1, .label_prefix = "alt"});
    write_test_pdf(out / "fuenf_Seite_004.pdf", {.pages = 1, .label_prefix = "alt"});
    const std::string earlier = test_support::read_bytes(out / "fuenf_Seite_002.pdf");
    const wxString folder = to_wx(out.path().string());

    // The folder dialog comes before the question, and each kind of dialog draws from its own
    // queue of answers.
    dialogs->folder_answers.push_back(folder);
    dialogs->message_answers.push_back(wxNO);
    click(tools->pages.split_button);
    expect_only_message(("Im Ordner „" + out.path().string() +
                         "“ gibt es bereits 2 Datei(en) mit den Namen der Einzelseiten. Möchten Sie sie ersetzen?")
                            .c_str(),
                        "Ersetzen bestätigen", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    EXPECT_EQ(out.file_names().size(), 2u) << "No writes nothing";
    EXPECT_EQ(test_support::read_bytes(out / "fuenf_Seite_002.pdf"), earlier);

    dialogs->folder_answers.push_back(folder);
    dialogs->message_answers.push_back(wxYES);
    click(tools->pages.split_button);
    // Three new files and the two replaced ones. The label F2 proves that the old page "alt" is
    // gone.
    EXPECT_EQ(out.file_names().size(), 5u);
    EXPECT_EQ(page_labels(out / "fuenf_Seite_002.pdf"), labels("F", 2, 2));
}

// The order is said before the save dialog asks, and the file holds it.
TEST_F(ToolTabsTest, ArrangeSaysTheOrderFirstAndCollatesDuplexScans) {
    choose_source("zehn.pdf");
    tools->arrange.order_field->SetValue(to_wx("1-3,10,4-9"));
    click(tools->arrange.arrange_button);  // save dialog cancelled
    EXPECT_EQ(status(), to_wx("10 Seiten in neuer Reihenfolge: 1 bis 3, 10, 4 bis 9"));
    answer_save("neu");
    click(tools->arrange.arrange_button);
    EXPECT_EQ(status(), to_wx("Erfolg: 10 Seiten in neuer Reihenfolge: 1 bis 3, 10, 4 bis 9, gespeichert unter ") +
                            path("neu.pdf"));
    EXPECT_EQ(test_support::page_labels(dir / "neu.pdf"),
              (std::vector<std::string>{"P1", "P2", "P3", "P10", "P4", "P5", "P6", "P7", "P8", "P9"}));
    dialogs->messages.clear();

    // Page 11 does not exist in the ten-page source, so the whole order is refused and the focus
    // goes back to the field.
    tools->arrange.order_field->SetValue(to_wx("2,11"));
    click(tools->arrange.arrange_button);
    expect_only_message("Seite 11 liegt außerhalb des gültigen Bereichs (1-10).", "Fehler in der Eingabe",
                        wxOK | wxICON_ERROR);
    EXPECT_TRUE(focused(tools->arrange.order_field));

    // Five pages: the last sheet's back is missing; "Ja" puts an empty page there.
    choose_source("fuenf.pdf");
    dialogs->message_answers.push_back(wxYES);
    click(tools->arrange.collate_button);  // save dialog cancelled
    EXPECT_EQ(status(), to_wx("3 Blätter, Vorder- und Rückseiten im Wechsel: Vorderseiten 1 bis 3, Rückseiten 5, 4, "
                              "die letzte Rückseite leer"));
    dialogs->messages.clear();
    // The question about the odd page count comes with every run, so a new answer is needed for
    // the second click.
    dialogs->message_answers.push_back(wxYES);
    answer_save("duplex");
    click(tools->arrange.collate_button);
    ASSERT_GE(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text,
              to_wx("Die Datei „fuenf.pdf“ hat 5 Seiten, eine ungerade Zahl: Zu jeder Vorderseite gehört eine "
                    "Rückseite. Fehlt nur die Rückseite des letzten Blattes? Dann wird dort eine leere Seite "
                    "eingefügt."));
    // Five pages make three sheets: pages 1 to 3 are the fronts. The backs were scanned from the
    // turned stack, last sheet first, so page 5 belongs to sheet 1 and page 4 to sheet 2. Sheet 3
    // gets the added empty page, which has no label.
    EXPECT_EQ(test_support::page_labels(dir / "duplex.pdf"), (std::vector<std::string>{"F1", "F5", "F2", "F4", "F3", ""}));
    EXPECT_EQ(status(), to_wx("Erfolg: Duplex-Scan zusammengeführt, 6 Seiten, Vorder- und Rückseiten abwechselnd, die "
                              "letzte Rückseite leer, gespeichert unter ") +
                            path("duplex.pdf"));

    // Backs from a file of their own, scanned first sheet first.
    dialogs->messages.clear();
    dialogs->file_answers.push_back({path("fuenf.pdf")});
    click(tools->arrange.backs_button);
    // With this choice back k belongs to front k. The same file serves as fronts and backs, so
    // each label appears twice in a row, and five pages on both sides raise no question about an
    // odd number.
    tools->arrange.backs_choice->SetSelection(1);
    answer_save("zwei");
    click(tools->arrange.collate_button);
    EXPECT_EQ(test_support::page_labels(dir / "zwei.pdf"),
              (std::vector<std::string>{"F1", "F1", "F2", "F2", "F3", "F3", "F4", "F4", "F5", "F5"}));
    click(tools->arrange.no_backs_button);
    EXPECT_FALSE(tools->arrange.backs_path.has_value());
    EXPECT_EQ(status(), to_wx("Keine eigene Rückseiten-Datei: die Rückseiten folgen in derselben Datei"));
}

TEST_F(ToolTabsTest, SplitAtEveryNPagesAsChosen) {
    choose_source("fuenf.pdf");
    EXPECT_FALSE(tools->pages.split_size->IsEnabled()) << "only for parts of N pages";
    tools->pages.split_mode_choice->SetSelection(1);
    // SetSelection() changes the choice without sending an event. The event is therefore sent by
    // hand, as the handler that enables the size field would not run otherwise.
    wxCommandEvent chosen(wxEVT_RADIOBOX, tools->pages.split_mode_choice->GetId());
    chosen.SetInt(1);
    tools->pages.split_mode_choice->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_TRUE(tools->pages.split_size->IsEnabled());
    tools->pages.split_size->SetValue(2);
    const TempDir out;
    dialogs->folder_answers.push_back(to_wx(out.path().string()));
    click(tools->pages.split_button);
    // Five pages in parts of two give pages 1 to 2, 3 to 4 and the single page 5, so the last part
    // is shorter and the status says so.
    EXPECT_EQ(out.file_names(), (std::vector<std::string>{"fuenf_Teil_01.pdf", "fuenf_Teil_02.pdf", "fuenf_Teil_03.pdf"}));
    EXPECT_EQ(status(), to_wx("Erfolg: 3 Teile zu je 2 Seiten (der letzte mit 1) wurden in " + out.path().string() +
                              " gespeichert."));
}

// The third entry of the choice stands for 270 degrees, and both the status and the message must
// name the angle that was chosen, not the index.
TEST_F(ToolTabsTest, RotateReportsTheChosenAngle) {
    choose_source("fuenf.pdf");
    EXPECT_EQ(tools->pages.angle_choice->GetSelection(), 0);
    tools->pages.angle_choice->SetSelection(2);
    click(tools->pages.rotate_button);  // save dialog cancelled
    EXPECT_EQ(status(), to_wx("Quelldatei ausgewählt: fuenf.pdf"));
    answer_save("gedreht");
    click(tools->pages.rotate_button);
    EXPECT_EQ(dialogs->file_requests.back().message, to_wx("Gedrehte PDF speichern als"));
    EXPECT_EQ(status(), to_wx("Erfolg: Datei um 270 Grad gedreht, gespeichert unter ") + path("gedreht.pdf"));
    expect_only_message(
        ("Die Datei wurde um 270 Grad gedreht und gespeichert unter:\n" + (dir / "gedreht.pdf").string()).c_str(),
        "Erfolgreich", wxOK | wxICON_INFORMATION);

    // The source disappears after it was chosen, so reading it fails at the click. The wording of
    // that error may differ between systems, so only the start of the status and a non-empty
    // message are checked.
    std::filesystem::remove(dir / "fuenf.pdf");
    answer_save("weg.pdf");
    click(tools->pages.rotate_button);
    EXPECT_TRUE(status().StartsWith(to_wx("Fehler beim Drehen: ")));
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].title, to_wx("Fehler"));
    EXPECT_FALSE(dialogs->messages[0].text.empty());
}

}  // namespace
}  // namespace ferolin::ui
