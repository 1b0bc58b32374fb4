// The PDF-to-image, image-to-PDF and text-export tabs with scripted dialogs.
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <wx/filedlg.h>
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
using test_support::read_bytes;
using test_support::write_test_pdf;

// Adds to the window fixture a shortcut to the conversion tabs and a three-page source whose
// labels begin with B. Tests queue the answers of the dialogs first, then click, then read the
// status line and the recorded requests and messages.
class ConversionTabsTest : public test_support::WindowTest {
protected:
    // The base set-up has to run first, since `tools` is used right after it.
    void SetUp() override {
        WindowTest::SetUp();
        tabs = &tools->conversions;
        write_test_pdf(dir / "brief.pdf", {.pages = 3, .label_prefix = "B"});
    }
    // Reads the names from the control itself, so that a test can compare what is shown with the
    // paths the list keeps.
    std::vector<wxString> shown_list() const {
        std::vector<wxString> names;
        for (unsigned i = 0; i < tabs->images.listbox->GetCount(); ++i) names.push_back(tabs->images.listbox->GetString(i));
        return names;
    }
    // Points into `tools`, which keeps ownership; null until SetUp has run.
    ConversionTabs* tabs = nullptr;
};

// The steps form one story: each starts from the list, selection and status line the step before
// left, so they cannot be reordered or dropped singly. After every step both the shown names and
// the stored paths are compared, which catches a move or removal applied to only one of them.
TEST_F(ConversionTabsTest, ImageListMechanics) {
    FileList& list = tabs->images;
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<const char*> expected;
        int selection;
        const char* status;
    };
    // The answer must be queued before the click, because the click opens the dialog. A click with
    // no queued answer acts as a cancelled dialog, which the third step relies on.
    const auto add = [&](std::vector<const char*> names) {
        std::vector<wxString> paths;
        for (const char* name : names) paths.push_back(path(name));
        dialogs->file_answers.push_back(paths);
        click(list.add_button);
    };
    const auto select = [&](int index) { list.listbox->SetSelection(index); };
    // With a, b, a in the list, "down" on index 0 gives b, a, a and the selection follows to 1;
    // "up" brings it back to 0. The status "x" is planted before the move at the upper end and
    // must outlast the one at the lower end too, showing that a move without effect says nothing.
    const Step steps[] = {
        {"add two", [&] { add({"a.png", "b.jpg"}); }, {"a.png", "b.jpg"}, wxNOT_FOUND, "2 Bild(er) zur Liste hinzugefügt."},
        {"add one twice", [&] { add({"a.png"}); }, {"a.png", "b.jpg", "a.png"}, wxNOT_FOUND,
         "1 Bild(er) zur Liste hinzugefügt."},
        {"cancelled add", [&] { click(list.add_button); }, {"a.png", "b.jpg", "a.png"}, wxNOT_FOUND,
         "1 Bild(er) zur Liste hinzugefügt."},
        {"remove without selection", [&] { click(list.remove_button); }, {"a.png", "b.jpg", "a.png"}, wxNOT_FOUND,
         "Bitte zuerst ein Bild in der Liste markieren."},
        {"down", [&] { select(0), click(list.down_button); }, {"b.jpg", "a.png", "a.png"}, 1,
         "Bild nach unten verschoben."},
        {"up", [&] { click(list.up_button); }, {"a.png", "b.jpg", "a.png"}, 0, "Bild nach oben verschoben."},
        {"up on the first", [&] { frame->set_status("x"), click(list.up_button); }, {"a.png", "b.jpg", "a.png"}, 0, "x"},
        {"down on the last", [&] { select(2), click(list.down_button); }, {"a.png", "b.jpg", "a.png"}, 2, "x"},
        {"remove", [&] { select(1), click(list.remove_button); }, {"a.png", "a.png"}, wxNOT_FOUND,
         "Bild entfernt: b.jpg"},
        {"clear", [&] { click(list.clear_button); }, {}, wxNOT_FOUND, "Bilderliste geleert."},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        std::vector<wxString> expected, expected_paths;
        // The box shows bare file names while the list holds full paths, so one expected name
        // yields both forms.
        for (const char* name : step.expected) expected.push_back(to_wx(name)), expected_paths.push_back(path(name));
        EXPECT_EQ(shown_list(), expected);
        EXPECT_EQ(list.paths, expected_paths);
        EXPECT_EQ(list.listbox->GetSelection(), step.selection);
        EXPECT_EQ(status(), to_wx(step.status));
    }
    // Even removing without a selection is answered in the status line alone, not in a message
    // box.
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_EQ(dialogs->file_requests.front().message, to_wx("Bilddateien auswählen"));
    EXPECT_EQ(dialogs->file_requests.front().style, wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
}

// With an empty list the click ends in a single message, whose title depends on whether imaging is
// available. With both libraries the test goes on to a real conversion.
TEST_F(ConversionTabsTest, ImagesToPdfWithoutSourceFile) {
    click(tabs->image_to_pdf_button);
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].title, to_wx(capabilities().imaging ? "Hinweis" : "Paket fehlt"));
    if (capabilities().imaging) {
        EXPECT_EQ(dialogs->messages[0].text, to_wx("Bitte mindestens ein Bild zur Liste hinzufügen."));
    }
#if defined(FEROLIN_WITH_MUPDF) && defined(FEROLIN_WITH_VIPS)
    dialogs->messages.clear();
    test_support::write_test_image(dir / "scan.png", 60, 40, test_support::ImageLook::ink);
    // The same image twice is allowed and counts as two.
    dialogs->file_answers.push_back({path("scan.png"), path("scan.png")});
    click(tabs->images.add_button);
    // Typed without an extension; the result is expected at bilder.pdf.
    dialogs->file_answers.push_back({path("bilder")});
    click(tabs->image_to_pdf_button);
    EXPECT_EQ(dialogs->file_requests.back().message, to_wx("PDF aus Bildern speichern als"));
    EXPECT_EQ(status(), to_wx("Erfolg: 2 Bild(er) zu PDF zusammengefügt, gespeichert unter ") + path("bilder.pdf"));
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text,
              to_wx("Die Bilder wurden zu einer PDF-Datei zusammengefügt und gespeichert unter:\n") + path("bilder.pdf"));
    // The test image stores 3,780 pixels per metre (96 dpi): the page has that size.
    const auto size = test_support::page_size(dir / "bilder.pdf", 1);
    // 3780 pixels per metre are 96.012 per inch, so 60 pixels give 4320 / 96.012 = 44.99 points
    // and 40 pixels give 30.00.
    EXPECT_NEAR(size[0], 60 * 72 / (3780 * 0.0254), 0.01);
    EXPECT_NEAR(size[1], 40 * 72 / (3780 * 0.0254), 0.01);
    EXPECT_EQ(tabs->images.paths.size(), 2u) << "the list stays";
#endif
}

#ifdef FEROLIN_WITH_MUPDF
// The first export fills an empty folder without a question; the second finds the names taken,
// asks once, and must write nothing when the answer is no.
TEST_F(ConversionTabsTest, PagesAsImagesAskBeforeReplacing) {
    choose_source("brief.pdf");
    const std::filesystem::path folder = dir / "bilder";
    std::filesystem::create_directory(folder);
    tabs->image_format_choice->SetSelection(1);
    dialogs->folder_answers.push_back(to_wx(folder.string()));
    click(tabs->pdf_to_image_button);
    EXPECT_EQ(dialogs->folder_requests.back(), to_wx("Zielordner für Bilddateien auswählen"));
    EXPECT_EQ(status(), to_wx("Erfolg: 3 Seite(n) als JPG-Bilder in " + folder.string() + " gespeichert."));
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text,
              to_wx("3 Seite(n) wurden als Bilder gespeichert im Ordner:\n" + folder.string()));
    EXPECT_TRUE(std::filesystem::exists(folder / "brief_Seite_003.jpg"));

    dialogs->messages.clear();
    // Replaces one exported image by a marker. Its name still counts, so the question speaks of 3
    // files, and the marker's survival proves that nothing was overwritten.
    std::ofstream(folder / "brief_Seite_002.jpg") << "meins";
    dialogs->folder_answers.push_back(to_wx(folder.string()));
    dialogs->message_answers.push_back(wxNO);
    click(tabs->pdf_to_image_button);
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text, to_wx("Im Ordner „" + folder.string() +
                                                "“ gibt es bereits 3 Datei(en) mit den Namen der Seitenbilder. "
                                                "Möchten Sie sie ersetzen?"));
    EXPECT_EQ(read_bytes(folder / "brief_Seite_002.jpg"), "meins");
}
#endif

// ".txt" is added unless the name already ends in it, in either case: NOTES.TXT stays as typed,
// while notes.text ends in something else and becomes notes.text.txt. The test stands outside the
// MuPDF condition, so it also runs in builds without that library.
TEST_F(ConversionTabsTest, TextExportCompletesTheNameAndReports) {
    choose_source("brief.pdf");
    struct Case {
        const char* typed;
        const char* written;
    };
    for (const Case c : {Case{"notes", "notes.txt"}, Case{"NOTES.TXT", "NOTES.TXT"}, Case{"notes.text", "notes.text.txt"}}) {
        SCOPED_TRACE(c.typed);
        // Cleared on each pass, since exactly one message is expected per export.
        dialogs->messages.clear();
        dialogs->file_answers.push_back({path(c.typed)});
        click(tabs->text_extract_button);
        EXPECT_EQ(dialogs->file_requests.back().message, to_wx("Text speichern als"));
        EXPECT_EQ(dialogs->file_requests.back().wildcard, to_wx("Textdateien (*.txt)|*.txt"));
        EXPECT_EQ(status(), to_wx("Erfolg: Text aus 3 Seite(n) exportiert, gespeichert unter ") + path(c.written));
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0].text,
                  to_wx("Der Text wurde aus 3 Seite(n) extrahiert und gespeichert unter:\n") + path(c.written));
        // Checks only the beginning: the separator of page 1, directly followed by its label B1.
        EXPECT_EQ(read_bytes(dir / c.written).rfind("--- Seite 1 ---\nB1", 0), 0u);
    }
}

}  // namespace
}  // namespace ferolin::ui
