// The form tab: the chosen form's fields as controls in reading order, and the form saved with
// what was typed, after the questions a user must answer.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/operations/forms.h"
#include "support/form_fixtures.h"
#include "support/window_fixture.h"

namespace ferolin::ui {
namespace {

using test_support::click;
using test_support::wait_for_job;

// The fixture gives each test two files to choose: a filled-in kind of form and a one-page PDF
// without any form. Tests work the real controls of the tab, while the questions and file dialogs
// take queued answers and leave a record in `dialogs`.
class FormTabTest : public test_support::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        std::ofstream(dir / "antrag.pdf", std::ios::binary) << test_support::test_form_pdf();
        test_support::write_test_pdf(dir / "leer.pdf", {.pages = 1});
    }
    // Finds the tab by looking for the page that holds the save button, so the order of tabs may
    // change. The controls exist only after the reading job has ended, so a test must go through
    // here before it calls `control_of`.
    void choose_form(const std::string& name) {
        for (std::size_t page = 0; page < frame->notebook->GetPageCount(); ++page)
            if (frame->notebook->GetPage(page)->IsDescendant(tools->form.save_button)) frame->notebook->SetSelection(page);
        choose_source(name);
        wait_for_job(frame->jobs());  // the form's fields are read once the file is chosen
    }
    // Takes the field's full name in the PDF ("zahlung"), not the label a user hears
    // ("Zahlungsart"). An unknown name gives null, which `dynamic_cast` passes on, so a check of
    // the control's type fails for a missing field too.
    wxWindow* control_of(const std::string& full_name) {
        for (const auto& entry : tools->form.controls)
            if (entry.field.full_name == full_name) return entry.control;
        return nullptr;
    }
};

TEST_F(FormTabTest, ChoosingAFormShowsEachFieldAsANamedControl) {
    choose_form("antrag.pdf");
    EXPECT_EQ(status(), to_wx("Formular mit 12 Feldern, davon 2 Pflichtfelder"));
    EXPECT_EQ(tools->form.summary_display->GetValue(), status());
    ASSERT_EQ(tools->form.controls.size(), 12u);
    EXPECT_EQ(tools->form.controls[0].control->GetName(), to_wx("Name laut Ausweis, Pflichtfeld"));
    EXPECT_EQ(tools->form.controls[0].control->GetHelpText(), to_wx("Textfeld auf Seite 1."));
    EXPECT_EQ(tools->form.controls[11].control->GetHelpText(), to_wx("Textfeld auf Seite 2."));
    EXPECT_TRUE(dynamic_cast<wxCheckBox*>(control_of("zustimmung")));
    auto* payment = dynamic_cast<wxRadioBox*>(control_of("zahlung"));
    ASSERT_TRUE(payment);
    // The radio box puts an entry of its own before the form's options. "Karte" is option 1 in the
    // form but entry 2 here, which is why the saving test selects 2.
    EXPECT_EQ(payment->GetString(0), to_wx("Keine Auswahl")) << "nothing chosen yet";
    EXPECT_EQ(payment->GetString(2), to_wx("Karte"));
    // Either way of locking the field will do: disabled, or enabled but not editable. The cast is
    // reached only when the control is enabled.
    EXPECT_FALSE(control_of("summe")->IsEnabled() && dynamic_cast<wxTextCtrl*>(control_of("summe"))->IsEditable());
    // The fields follow one another in the keyboard order, which is their parent's order of children.
    const wxWindowList& siblings = tools->form.controls[0].control->GetParent()->GetChildren();
    // -1 lets the first control stand at place 0. `IndexOf` also gives -1 for a control with
    // another parent, which then fails the comparison below.
    int previous = -1;
    for (const auto& entry : tools->form.controls) {
        const int place = siblings.IndexOf(entry.control);
        // Places must rise but may have gaps, so other children can stand between the controls.
        EXPECT_GT(place, previous) << entry.field.full_name;
        previous = place;
    }

    // Choosing a file without a form must also clear away the twelve controls of the form before
    // it.
    choose_form("leer.pdf");
    EXPECT_EQ(status(), to_wx(NO_FORM));
    EXPECT_TRUE(tools->form.controls.empty());

    test_support::write_test_pdf(dir / "geheim.pdf", {.pages = 1, .user_password = "x"});
    choose_form("geheim.pdf");
    EXPECT_EQ(status(), to_wx("Datei ist passwortgeschützt.")) << "said, not only shown";
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(FormTabTest, SavingAsksAboutEmptyRequiredFieldsAndWritesTheValues) {
    choose_form("antrag.pdf");
    dynamic_cast<wxTextCtrl*>(control_of("name"))->SetValue("Erika Muster");
    dynamic_cast<wxCheckBox*>(control_of("zustimmung"))->SetValue(true);
    dynamic_cast<wxRadioBox*>(control_of("zahlung"))->SetSelection(2);

    // The answer is queued before the click because the question opens while the click is handled.
    dialogs->message_answers.push_back(wxNO);
    click(tools->form.save_button);
    ASSERT_EQ(dialogs->messages.size(), 1u);
    // Two fields are required, and "name" has been typed, so only the birth date is left to ask
    // about.
    EXPECT_EQ(dialogs->messages[0].text, to_wx("Pflichtfelder leer: Geburtsdatum. Trotzdem speichern?"));
    EXPECT_EQ(dialogs->messages[0].style, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    // The one request on record is the choice of the source file.
    EXPECT_TRUE(dialogs->file_requests.size() == 1) << "no save dialog after Nein";

    // What was typed survives the "Nein", so the second click starts from the same values and
    // needs its own answer.
    dialogs->messages.clear();
    dialogs->message_answers.push_back(wxYES);
    dialogs->file_answers.push_back({path("aus.pdf")});
    click(tools->form.save_button);
    wait_for_job(frame->jobs());
    // Three fields were changed: the name, the check box and the payment. Fields left alone are
    // not counted.
    EXPECT_EQ(status(), to_wx("Erfolg: 3 Felder ausgefüllt und gespeichert unter ") + path("aus.pdf"));
    const Form saved = read_form((dir / "aus.pdf").string());
    EXPECT_EQ(find_field(saved, "name").value, "Erika Muster");
    EXPECT_EQ(find_field(saved, "zustimmung").value, CHECKED);
    EXPECT_EQ(find_field(saved, "zahlung").value, "Karte");
    EXPECT_EQ(find_field(saved, "stadt").value, "Berlin") << "untouched values stay";
}

TEST_F(FormTabTest, AValueTheFieldCannotTakeIsRefusedAtItsField) {
    choose_form("antrag.pdf");
    auto* name = dynamic_cast<wxTextCtrl*>(control_of("name"));
    name->SetValue(wxString::FromUTF8("Li 王"));
    click(tools->form.save_button);
    // The required birth date is still empty here, yet the single message is about the letters:
    // bad input is reported before the question about empty fields.
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].title, to_wx("Fehler in der Eingabe"));
    EXPECT_TRUE(dialogs->messages[0].text.StartsWith(to_wx("Das Feld „Name laut Ausweis“ kann diese Zeichen")));
    EXPECT_TRUE(focused(name));
    EXPECT_EQ(dialogs->file_requests.size(), 1u) << "only the source was asked for";
}

// A value the file held already, though the form would not take it typed, does not stop the
// user from saving what they changed.
TEST_F(FormTabTest, AnUntouchedValueDoesNotStopSaving) {
    std::string bytes = test_support::test_form_pdf();
    const std::string birth = "/Ff 2 /MaxLen 10";
    bytes.replace(bytes.find(birth), birth.size(), "/Ff 0 /MaxLen 2");  // same length: offsets stay
    std::ofstream(dir / "alt.pdf", std::ios::binary) << bytes;
    {
        // The value "31.12.1980" exceeds the two letters now allowed.
        QPDF pdf;
        pdf.processFile((dir / "alt.pdf").c_str());
        // qpdf stores the value without the length check that Ferolin applies to typed text.
        // `false` keeps qpdf from asking viewers to rebuild the appearances.
        for (auto& field : QPDFAcroFormDocumentHelper(pdf).getFormFields())
            if (field.getFullyQualifiedName() == "gebdat") field.setV("31.12.1980", false);
        const std::string written = (dir / "voll.pdf").string();  // the writer keeps the name it is given
        QPDFWriter writer(pdf, written.c_str());
        writer.write();
    }
    choose_form("voll.pdf");
    dynamic_cast<wxTextCtrl*>(control_of("name"))->SetValue("Erika");
    dialogs->file_answers.push_back({path("aus.pdf")});
    click(tools->form.save_button);
    wait_for_job(frame->jobs());
    // Only the name counts as filled in. The birth date goes into the new file as it was, ten
    // letters long.
    EXPECT_EQ(status(), to_wx("Erfolg: 1 Feld ausgefüllt und gespeichert unter ") + path("aus.pdf"));
    EXPECT_EQ(find_field(read_form((dir / "aus.pdf").string()), "gebdat").value, "31.12.1980");
}

}  // namespace
}  // namespace ferolin::ui
