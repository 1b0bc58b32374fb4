/*
 * Drives the merge panel through its buttons and compares the visible list, the stored paths, the
 * status bar and the dialogs shown. Answers to file and message dialogs are queued before a click,
 * because the click runs the whole handler; afterwards the tests look at what was asked and what
 * was written. The list box entries and the paths vector are parallel lists with one element per
 * file, so tests that reorder or remove entries check both. Merged files are judged by page labels
 * such as B2, which tell the source file and its page.
 */
#include "ferolin/ui/merge_panel.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "ferolin/ui/mainframe.h"
#include "ferolin/ui/text.h"
#include "support/fixtures.h"
#include "support/scripted_dialogs.h"
#include "support/window_fixture.h"

namespace ferolin::ui {
namespace {

using test_support::click;
using test_support::labels;
using test_support::page_labels;
using test_support::ScriptedDialogs;
using test_support::TempDir;
using test_support::write_test_pdf;

// Adds four small PDFs to the window fixture. B has two pages and the others one, so the labels of
// a merged file show both order and completeness. Geheim.pdf cannot be opened without its
// password.
class MergePanelTest : public test_support::WindowTest {
protected:
    void SetUp() override {
        // Runs before frame is touched, since the window belongs to the base fixture.
        WindowTest::SetUp();
        panel = frame->merge_panel;
        write_test_pdf(dir / "A.pdf", {.pages = 1, .label_prefix = "A"});
        write_test_pdf(dir / "B.pdf", {.pages = 2, .label_prefix = "B"});
        write_test_pdf(dir / "C.pdf", {.pages = 1, .label_prefix = "C"});
        write_test_pdf(dir / "Geheim.pdf", {.pages = 1, .user_password = "x"});
    }
    // Adds files the way a user does: one queued answer stands for the whole selection made in one
    // dialog, and the click uses it up. Each call therefore also leaves one entry in
    // file_requests, which tests that count or index the requests must allow for.
    void add(std::vector<wxString> paths) {
        dialogs->file_answers.push_back(std::move(paths));
        click(panel->files.add_button);
    }
    // Reads back what the user sees, independently of panel->files.paths, so that a difference
    // between the two shows up.
    std::vector<wxString> shown_entries() const {
        std::vector<wxString> entries;
        for (unsigned i = 0; i < panel->files.listbox->GetCount(); ++i)
            entries.push_back(panel->files.listbox->GetString(i));
        return entries;
    }
    std::vector<wxString> names(std::vector<const char*> list) const {
        std::vector<wxString> result;
        for (auto name : list) result.push_back(to_wx(name));
        return result;
    }
    // Full paths in the test directory, for comparison with panel->files.paths; names() gives the
    // matching visible entries.
    std::vector<wxString> paths(std::vector<const char*> list) const {
        std::vector<wxString> result;
        for (auto name : list) result.push_back(path(name));
        return result;
    }

    // Taken from the frame and not owned here, so it is usable only as long as the window exists.
    MergePanel* panel = nullptr;
};

TEST_F(MergePanelTest, ControlsCarryNamesHelpAndTabOrder) {
    struct Expected {
        wxWindow* control;
        const char* name;
        const char* label;
    };
    // The order of the rows matters: it is also the keyboard order checked further down. A new
    // control between these must be entered at its place.
    const Expected controls[] = {
        {panel->files.listbox, "Liste der PDF-Dateien in Reihenfolge", nullptr},
        {panel->files.add_button, "PDF-Datei hinzufügen", "PDF &hinzufügen..."},
        {panel->files.remove_button, "Ausgewählte Datei aus Liste entfernen", "&Entfernen"},
        {panel->files.up_button, "Markierte Datei in der Liste nach oben verschieben", "Nach &oben"},
        {panel->files.down_button, "Markierte Datei in der Liste nach unten verschieben", "Nach &unten"},
        {panel->files.clear_button, "Gesamte Liste leeren", "Liste lee&ren"},
        {panel->merge_button, "PDF-Dateien zusammenfügen und speichern", "PDF-Dateien &zusammenfügen..."},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->GetName(), to_wx(c.name));
        EXPECT_FALSE(c.control->GetHelpText().empty()) << c.name;
        // The list has no label of its own; its caption is a separate control, checked at the end
        // of the test.
        if (c.label) {
            EXPECT_EQ(c.control->GetLabel(), to_wx(c.label));
        }
    }
    EXPECT_EQ(panel->files.listbox->GetHelpText(),
              to_wx("Enthält die ausgewählten PDF-Dateien in der Reihenfolge, in der sie zusammengefügt werden. Mit "
                    "den Schaltflächen Nach oben und Nach unten kann die Reihenfolge geändert werden."));

    // Keyboard order follows the order of the children; the list label comes right before the list.
    std::vector<wxWindow*> order;
    for (wxWindow* child : panel->GetChildren()) order.push_back(child);
    // Index among the panel's children. A window that is not a direct child yields order.size(),
    // one past the last valid index.
    auto position = [&](wxWindow* w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    // Each control must directly follow the one before it, so nothing else that is a child of the
    // panel may sit between them.
    for (std::size_t i = 1; i < std::size(controls); ++i) {
        EXPECT_EQ(position(controls[i].control), position(controls[i - 1].control) + 1) << controls[i].name;
    }
    // If the list were the first child, the index would wrap to a huge value and at() would throw
    // instead of reading out of bounds.
    wxWindow* before_list = order.at(position(panel->files.listbox) - 1);
    EXPECT_EQ(before_list->GetLabel(), to_wx("&Liste der PDF-Dateien in Reihenfolge:"));
}

TEST_F(MergePanelTest, AddAppendsNamesAndPathsAndCancelChangesNothing) {
    // The second add repeats B.pdf: duplicates are kept and go to the end. The status counts only
    // the latest add, so it says 1 although the list holds 3.
    add(paths({"B.pdf", "A.pdf"}));
    add(paths({"B.pdf"}));
    EXPECT_EQ(shown_entries(), names({"B.pdf", "A.pdf", "B.pdf"}));
    EXPECT_EQ(panel->files.paths, paths({"B.pdf", "A.pdf", "B.pdf"}));
    EXPECT_EQ(status(), to_wx("1 Datei(en) zur Liste hinzugefügt."));

    const auto& request = dialogs->file_requests.front();
    EXPECT_EQ(request.message, to_wx("PDF-Dateien auswählen"));
    EXPECT_EQ(request.wildcard, to_wx("PDF-Dateien (*.pdf)|*.pdf"));
    EXPECT_EQ(request.style, wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);

    // A marker text: if it is still there after the cancelled dialog, the handler did not write to
    // the status bar.
    frame->set_status(to_wx("vorher"));
    click(panel->files.add_button);  // nothing queued: cancelled
    EXPECT_EQ(panel->files.paths.size(), 3u);
    EXPECT_EQ(status(), to_wx("vorher"));
}

TEST_F(MergePanelTest, RemoveNeedsSelectionAndKeepsListsInStep) {
    add(paths({"A.pdf", "B.pdf", "C.pdf"}));
    // Adding files selects none of them, so this click takes the path without a selection, which
    // gives a hint in the status bar and no message box.
    click(panel->files.remove_button);
    EXPECT_EQ(status(), to_wx("Bitte zuerst eine Datei in der Liste markieren."));
    EXPECT_TRUE(dialogs->messages.empty());

    // Index 1 is B.pdf. It has to leave both lists at the same index, or later entries would stand
    // for the wrong paths.
    panel->files.listbox->SetSelection(1);
    click(panel->files.remove_button);
    EXPECT_EQ(status(), to_wx("Datei entfernt: B.pdf"));
    EXPECT_EQ(shown_entries(), names({"A.pdf", "C.pdf"}));
    EXPECT_EQ(panel->files.paths, paths({"A.pdf", "C.pdf"}));
    // With the selection gone, another click on Remove gives the hint again and does not take the
    // next file.
    EXPECT_EQ(panel->files.listbox->GetSelection(), wxNOT_FOUND);
}

TEST_F(MergePanelTest, MovesFollowTheSelectionAndStopAtTheEnds) {
    add(paths({"A.pdf", "B.pdf", "C.pdf"}));
    panel->files.listbox->SetSelection(0);
    // A.pdf starts at index 0. The first click gives B, A, C and the second B, C, A. The second
    // works without a new selection only because the selection moves along with the file.
    click(panel->files.down_button);
    EXPECT_EQ(status(), to_wx("Datei nach unten verschoben."));
    click(panel->files.down_button);
    EXPECT_EQ(shown_entries(), names({"B.pdf", "C.pdf", "A.pdf"}));
    EXPECT_EQ(panel->files.paths, paths({"B.pdf", "C.pdf", "A.pdf"}));
    EXPECT_EQ(panel->files.listbox->GetSelection(), 2);

    // At either end a click must change neither the order nor the status text.
    frame->set_status(to_wx("unverändert"));
    click(panel->files.down_button);  // last entry
    EXPECT_EQ(panel->files.paths, paths({"B.pdf", "C.pdf", "A.pdf"}));
    EXPECT_EQ(status(), to_wx("unverändert"));

    click(panel->files.up_button);
    EXPECT_EQ(status(), to_wx("Datei nach oben verschoben."));
    EXPECT_EQ(panel->files.listbox->GetSelection(), 1);
    click(panel->files.up_button);
    EXPECT_EQ(panel->files.paths, paths({"A.pdf", "B.pdf", "C.pdf"}));
    EXPECT_EQ(shown_entries(), names({"A.pdf", "B.pdf", "C.pdf"}));

    frame->set_status(to_wx("unverändert"));
    click(panel->files.up_button);  // first entry
    // Without a selection the move buttons stay silent, unlike Remove, which shows a hint.
    panel->files.listbox->SetSelection(wxNOT_FOUND);
    click(panel->files.up_button);
    click(panel->files.down_button);
    EXPECT_EQ(panel->files.paths, paths({"A.pdf", "B.pdf", "C.pdf"}));
    EXPECT_EQ(status(), to_wx("unverändert"));
}

// What a screen reader finds in the list: its role and its entries' names.
std::pair<AtkRole, std::vector<std::string>> read_by_screen_reader(wxWindow* list) {
    // The handle may be a scrolled window around the real list, so wrappers are peeled off until
    // the widget that carries the accessible role is reached.
    GtkWidget* view = list->GetHandle();
    while (GTK_IS_SCROLLED_WINDOW(view)) view = gtk_bin_get_child(GTK_BIN(view));
    AtkObject* accessible = gtk_widget_get_accessible(view);
    std::vector<std::string> entries;
    for (int i = 0; i < atk_object_get_n_accessible_children(accessible); ++i) {
        AtkObject* child = atk_object_ref_accessible_child(accessible, i);
        // Only list items count; children with other roles would upset the comparison with the
        // expected names.
        if (atk_object_get_role(child) == ATK_ROLE_LIST_ITEM) entries.push_back(atk_object_get_name(child));
        // The child came with a reference of its own, which has to be given back.
        g_object_unref(child);
    }
    return {atk_object_get_role(accessible), entries};
}

TEST_F(MergePanelTest, EntriesAreReadWithTheirPlaceAfterEveryChange) {
    add(paths({"A.pdf", "B.pdf", "C.pdf"}));
    panel->files.listbox->SetSelection(0);
    click(panel->files.down_button);
    // Runs everything pending in the main loop. FALSE means do not wait, so the loop ends once
    // nothing is left, and the names are read only after deferred updates.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // The place is part of the accessible name only; the visible entry stays plain "B.pdf". Moving
    // one file renumbers its neighbour too, so all three names are compared.
    EXPECT_EQ(read_by_screen_reader(panel->files.listbox),
              std::pair(ATK_ROLE_LIST, std::vector<std::string>{"B.pdf 1 von 3", "A.pdf 2 von 3", "C.pdf 3 von 3"}));
}

TEST_F(MergePanelTest, ClearEmptiesBothAlsoWhenEmpty) {
    // Clearing an empty list is no error and reports the same status.
    click(panel->files.clear_button);
    EXPECT_EQ(status(), to_wx("Liste geleert."));
    add(paths({"A.pdf", "B.pdf"}));
    click(panel->files.clear_button);
    EXPECT_EQ(panel->files.listbox->GetCount(), 0u);
    EXPECT_TRUE(panel->files.paths.empty());
}

TEST_F(MergePanelTest, MergeNeedsTwoFiles) {
    // The first round clicks with no file and the second with one, as each round ends by adding
    // A.pdf. The message count is therefore 1, then 2.
    for (int files = 0; files < 2; ++files) {
        click(panel->merge_button);
        ASSERT_EQ(dialogs->messages.size(), static_cast<std::size_t>(files + 1));
        EXPECT_EQ(dialogs->messages.back().text,
                  to_wx("Bitte mindestens zwei PDF-Dateien zur Liste hinzufügen, bevor sie zusammengefügt werden."));
        EXPECT_EQ(dialogs->messages.back().title, to_wx("Hinweis"));
        EXPECT_EQ(dialogs->messages.back().style, wxOK | wxICON_INFORMATION);
        add(paths({"A.pdf"}));
    }
    // One add dialog per round makes two; a third request would be a save dialog opened despite
    // too few files.
    EXPECT_EQ(dialogs->file_requests.size(), 2u) << "only the add dialogs were shown";
}

TEST_F(MergePanelTest, MergeAppendsPdfExtensionAndReportsSuccess) {
    add(paths({"B.pdf", "A.pdf"}));
    const std::string typed = (dir / "ergebnis").string();
    // Queued after add() has used up its own answer, so this one goes to the save dialog.
    dialogs->file_answers.push_back({to_wx(typed)});
    click(panel->merge_button);

    const auto& request = dialogs->file_requests.back();
    EXPECT_EQ(request.message, to_wx("Zusammengefügte PDF speichern als"));
    // The dialog gets no overwrite prompt of its own: it would know only the typed name, not the
    // one completed with .pdf. The panel asks about the completed name itself.
    EXPECT_EQ(request.style, wxFD_SAVE);
    const wxString out = to_wx(typed + ".pdf");
    EXPECT_EQ(status(), to_wx("Erfolg: 2 Dateien zusammengefügt und gespeichert unter ") + out);
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text,
              to_wx("Die PDF-Dateien wurden erfolgreich zusammengefügt und gespeichert unter:\n") + out);
    EXPECT_EQ(dialogs->messages[0].title, to_wx("Erfolgreich"));
    EXPECT_EQ(page_labels(typed + ".pdf"), (std::vector<std::string>{"B1", "B2", "A1"}));

    // An extension in capitals counts as present, so no second one is appended. The list survived
    // the first merge, so nothing has to be added again.
    dialogs->file_answers.push_back({path("GROSS.PDF")});
    click(panel->merge_button);
    EXPECT_TRUE(std::filesystem::exists(dir / "GROSS.PDF"));
    EXPECT_FALSE(std::filesystem::exists(dir / "GROSS.PDF.pdf"));
}

TEST_F(MergePanelTest, MergeIntoACompletedNameThatExistsAsksFirst) {
    add(paths({"A.pdf", "B.pdf"}));
    frame->set_status(to_wx("vorher"));
    const std::string before = test_support::read_bytes(dir / "C.pdf");
    // "C" is completed to C.pdf, which SetUp has written, so the question must name the completed
    // file.
    dialogs->file_answers.push_back({path("C")});
    dialogs->message_answers.push_back(wxNO);
    click(panel->merge_button);
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text, to_wx("Die Datei „C.pdf“ existiert bereits. Möchten Sie sie ersetzen?"));
    // No is the default button, so a quick Enter keeps the existing file.
    EXPECT_EQ(dialogs->messages[0].style, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    EXPECT_EQ(test_support::read_bytes(dir / "C.pdf"), before);
    EXPECT_EQ(status(), to_wx("vorher"));

    // Declining left the list as it was; the second attempt needs only new answers. The old page
    // C1 must then be gone from C.pdf.
    dialogs->file_answers.push_back({path("C")});
    dialogs->message_answers.push_back(wxYES);
    click(panel->merge_button);
    EXPECT_EQ(page_labels(dir / "C.pdf"), (std::vector<std::string>{"A1", "B1", "B2"}));
}

TEST_F(MergePanelTest, MergeCancelledSetsNothing) {
    add(paths({"A.pdf", "B.pdf"}));
    frame->set_status(to_wx("vorher"));
    // Two files pass the minimum, so the click gets as far as the save dialog, which has no queued
    // answer and counts as cancelled.
    click(panel->merge_button);
    EXPECT_EQ(status(), to_wx("vorher"));
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(MergePanelTest, ProtectedFileFailsWithItsNameAndKeepsList) {
    // Adding the protected file raises no message: the single one counted below comes from the
    // merge.
    add(paths({"A.pdf", "Geheim.pdf"}));
    dialogs->file_answers.push_back({path("out.pdf")});
    click(panel->merge_button);
    EXPECT_EQ(status(), to_wx("Fehler beim Zusammenfügen: Datei ist passwortgeschützt: Geheim.pdf"));
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text,
              to_wx("Beim Zusammenfügen ist ein Fehler aufgetreten:\nDatei ist passwortgeschützt: Geheim.pdf"));
    EXPECT_EQ(dialogs->messages[0].title, to_wx("Fehler"));
    EXPECT_EQ(dialogs->messages[0].style, wxOK | wxICON_ERROR);
    // The list stays, so the user can take out the named file and try again.
    EXPECT_EQ(panel->files.paths, paths({"A.pdf", "Geheim.pdf"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

}  // namespace
}  // namespace ferolin::ui
