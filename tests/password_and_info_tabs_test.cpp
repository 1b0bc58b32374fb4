// The password and information tabs with scripted dialogs.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "ferolin/operations/protection.h"
#include "ferolin/ui/text.h"
#include "support/fixtures.h"
#include "support/window_fixture.h"

namespace ferolin::ui {
namespace {

using test_support::click;
using test_support::labels;
using test_support::page_labels;
using test_support::read_bytes;
using test_support::write_test_pdf;

// Adds short access to the two tabs under test and two source files: an open one with a title but
// no author, and one whose password has letters outside ASCII.
class PasswordAndInfoTabsTest : public test_support::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // These pointers lead into the tools panel and own nothing. They can only be set once the
        // base set-up has built the window.
        password = &tools->password;
        info = &tools->info;
        write_test_pdf(dir / "brief.pdf", {.pages = 3, .label_prefix = "B", .title = "Bescheid"});
        write_test_pdf(dir / "geheim.pdf", {.pages = 2, .user_password = "Grüße"});
    }
    // Queues the answer for a save dialog and has to be called before the click that opens it.
    void answer_save(const std::string& name) { dialogs->file_answers.push_back({path(name)}); }
    // The one message box since the last call: its text, title and style.
    void expect_only_message(const wxString& text, const char* title, long style) {
        // A failed count leaves only this helper and keeps the messages, so the next call would
        // fail too.
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0].text, text);
        EXPECT_EQ(dialogs->messages[0].title, to_wx(title));
        EXPECT_EQ(dialogs->messages[0].style, style);
        dialogs->messages.clear();
    }
    PasswordTab* password = nullptr;
    InfoTab* info = nullptr;
};

// Follows a password through both fields: a cancelled dialog keeps it, while a finished attempt,
// successful or not, empties the field. The files made on the way are the input of the later
// steps, so the order matters.
TEST_F(PasswordAndInfoTabsTest, EncryptAndDecryptReportAndForgetThePassword) {
    choose_source("brief.pdf");
    click(password->encrypt_button);
    expect_only_message(to_wx("Bitte ein Passwort eingeben."), "Hinweis", wxOK | wxICON_INFORMATION);
    // The one request is the choice of the source.
    EXPECT_EQ(dialogs->file_requests.size(), 1u) << "no save dialog without a password";
    EXPECT_TRUE(focused(password->encrypt_password));

    password->encrypt_password->SetValue(to_wx("Grüße"));
    click(password->encrypt_button);  // the save dialog is cancelled
    EXPECT_EQ(password->encrypt_password->GetValue(), to_wx("Grüße")) << "a cancelled dialog keeps the password";
    answer_save("zu");
    click(password->encrypt_button);
    EXPECT_EQ(dialogs->file_requests.back().message, to_wx("Verschlüsselte PDF speichern als"));
    EXPECT_EQ(status(), to_wx("Erfolg: Datei verschlüsselt und gespeichert unter ") + path("zu.pdf"));
    expect_only_message(to_wx("Die Datei wurde verschlüsselt und gespeichert unter:\n") + path("zu.pdf"), "Erfolgreich",
                        wxOK | wxICON_INFORMATION);
    EXPECT_TRUE(password->encrypt_password->IsEmpty()) << "the password is not kept in the field";
    // Reads the written file back, since the status text alone would not prove that it is
    // protected.
    EXPECT_TRUE(get_pdf_info((dir / "zu.pdf").string()).encrypted);

    choose_source("zu.pdf");
    // A wrong password is only noticed after the save dialog, when the file is opened. The field
    // is emptied even so, and no output may appear.
    password->decrypt_password->SetValue("falsch");
    answer_save("offen.pdf");
    click(password->decrypt_button);
    EXPECT_EQ(dialogs->file_requests.back().message, to_wx("Entschlüsselte PDF speichern als"));
    EXPECT_EQ(status(), to_wx("Fehler beim Entschlüsseln: Das Passwort ist falsch."));
    expect_only_message(to_wx("Das Passwort ist falsch."), "Fehler", wxOK | wxICON_ERROR);
    EXPECT_TRUE(password->decrypt_password->IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(dir / "offen.pdf"));

    // The same password with its umlaut and ß must open the file again, so both fields have to
    // pass the text on in the same way.
    password->decrypt_password->SetValue(to_wx("Grüße"));
    answer_save("offen.pdf");
    click(password->decrypt_button);
    EXPECT_EQ(status(), to_wx("Erfolg: Passwortschutz entfernt, gespeichert unter ") + path("offen.pdf"));
    expect_only_message(to_wx("Der Passwortschutz wurde entfernt. Datei gespeichert unter:\n") + path("offen.pdf"),
                        "Erfolgreich", wxOK | wxICON_INFORMATION);
    EXPECT_EQ(page_labels(dir / "offen.pdf"), labels("B", 1, 3));

    // An empty field tries the empty password; encrypting a protected file is refused after the dialog.
    answer_save("nochmal.pdf");
    click(password->decrypt_button);
    expect_only_message(to_wx("Das Passwort ist falsch."), "Fehler", wxOK | wxICON_ERROR);
    // An existing target shows that consent to replace it is not enough to lose it: the source is
    // still the protected "zu.pdf", so the operation fails and the old content stays.
    std::ofstream(dir / "alt.pdf") << "keep me";
    password->encrypt_password->SetValue("x");
    answer_save("alt.pdf");
    dialogs->message_answers.push_back(wxYES);  // replace it
    click(password->encrypt_button);
    EXPECT_EQ(status(), to_wx("Fehler beim Verschlüsseln: Datei ist bereits passwortgeschützt."));
    EXPECT_EQ(read_bytes(dir / "alt.pdf"), "keep me");
}

// The display changes only when its button is pressed and succeeds, and the fields for new
// metadata are independent of what is displayed.
TEST_F(PasswordAndInfoTabsTest, InformationDisplayAndMetadata) {
    click(info->info_button);
    expect_only_message(to_wx("Bitte oben zuerst eine PDF-Quelldatei auswählen."), "Hinweis",
                        wxOK | wxICON_INFORMATION);
    EXPECT_EQ(status(), to_wx("Bereit."));

    // No password is asked for here; what cannot be read without one is shown as unknown.
    choose_source("geheim.pdf");
    click(info->info_button);
    EXPECT_EQ(info->info_display->GetValue(),
              to_wx("Datei: geheim.pdf\nSeitenzahl: unbekannt (passwortgeschützt)\nTitel: unbekannt\nAutor: unbekannt\n"
                    "Passwortgeschützt: Ja\nGescannte Seiten ohne Text: unbekannt"));
    EXPECT_EQ(status(), to_wx("Informationen angezeigt."));
    EXPECT_TRUE(dialogs->messages.empty()) << "the display reports, no box";

    choose_source("brief.pdf");
    EXPECT_NE(info->info_display->GetValue().Find("geheim.pdf"), wxNOT_FOUND) << "kept until the button is pressed";
    // Typed before the information is shown, so that the check below can tell whether showing it
    // overwrites the fields.
    info->title_field->SetValue(to_wx("Übersicht – €"));
    info->author_field->SetValue(to_wx("Łukasz Żółć"));
    click(info->info_button);
    EXPECT_EQ(info->info_display->GetValue(),
              to_wx("Datei: brief.pdf\nSeitenzahl: 3\nTitel: Bescheid\nAutor: (kein Autor hinterlegt)\n"
                    "Passwortgeschützt: Nein\nGescannte Seiten ohne Text: 0"));
    EXPECT_EQ(info->title_field->GetValue(), to_wx("Übersicht – €")) << "showing does not fill the fields";

    answer_save("neu");
    click(info->meta_button);
    EXPECT_EQ(dialogs->file_requests.back().message, to_wx("PDF mit neuen Metadaten speichern als"));
    EXPECT_EQ(status(), to_wx("Erfolg: Metadaten geändert, gespeichert unter ") + path("neu.pdf"));
    expect_only_message(to_wx("Die Metadaten wurden geändert. Datei gespeichert unter:\n") + path("neu.pdf"),
                        "Erfolgreich", wxOK | wxICON_INFORMATION);
    // Read back from the file: letters such as Ł, ż and € must survive the way from the text field
    // into the PDF.
    const PdfInfo written = get_pdf_info((dir / "neu.pdf").string());
    EXPECT_EQ(written.title, "Übersicht – €");
    EXPECT_EQ(written.author, "Łukasz Żółć");

    // With the source gone, the next reading must fail; the text on display is remembered first to
    // compare it afterwards.
    std::filesystem::remove(dir / "brief.pdf");
    const wxString shown = info->info_display->GetValue();
    click(info->info_button);
    EXPECT_EQ(info->info_display->GetValue(), shown) << "a failure keeps the last display";
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].title, to_wx("Fehler"));
    EXPECT_TRUE(status().StartsWith(to_wx("Fehler beim Lesen der Informationen: ")));
}

// The names are compared word for word, whereas the help text only has to exist.
TEST_F(PasswordAndInfoTabsTest, ControlsAreNamedAndInBuildingOrder) {
    struct Expected {
        wxWindow* control;
        const char* name;
    };
    const Expected controls[] = {
        {password->encrypt_password, "Neues Passwort für die PDF-Datei"},
        {password->encrypt_button, "PDF-Datei mit Passwort verschlüsseln"},
        {password->decrypt_password, "Aktuelles Passwort der PDF-Datei"},
        {password->decrypt_button, "Passwortschutz der PDF-Datei entfernen"},
        {info->info_button, "Informationen zur PDF-Datei anzeigen"},
        {info->info_display, "Angezeigte Informationen zur PDF-Datei"},
        {info->title_field, "Neuer Titel der PDF-Datei"},
        {info->author_field, "Neuer Autor der PDF-Datei"},
        {info->meta_button, "Geänderte Metadaten speichern"},
    };
    for (const auto& [control, name] : controls) {
        EXPECT_EQ(control->GetName(), to_wx(name));
        EXPECT_FALSE(control->GetHelpText().empty()) << name;
    }
    // Both fields must hide what is typed into them.
    EXPECT_TRUE(password->encrypt_password->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(password->decrypt_password->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(info->info_display->GetSize().GetHeight(), 100);
    // Within the information tab the focus goes from the button straight to the display.
    const wxWindowList& siblings = info->info_button->GetParent()->GetChildren();
    const auto button = siblings.Find(info->info_button);
    // Find() gives a null node when the window is not in the list, so this has to stop the test
    // before the node is used.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetNext()->GetData(), info->info_display);
}

}  // namespace
}  // namespace ferolin::ui
