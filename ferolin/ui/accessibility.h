// Accessible names and descriptions that reach the platform's accessibility API (AT-SPI on
// Linux, MSAA and UI Automation on Windows), status texts that a screen reader speaks, and the
// other places where the toolkit's controls need help to be read and used from the keyboard.
// On Windows the native controls already do much of it; there those functions do nothing.
#pragma once

#include <cstddef>
#include <vector>

#include <wx/aboutdlg.h>
#include <wx/combobox.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/window.h>

namespace ferolin::ui {

// Sets the control's wx name and help text and makes the same texts the accessible name
// and description of the part that takes the focus. Every control goes through here.
void describe_control(wxWindow* control, const wxString& name, const wxString& help = wxString());

// Makes `label` the label of `field`: its mnemonic moves the focus to the field, and the
// field is "labelled by" it for assistive technology.
void label_control(wxStaticText* label, wxWindow* field);
// The field that label_control() gave `label`, or none.
wxWindow* labelled_field(wxStaticText* label);

// wx makes every static text and box label the mnemonic label of whatever window comes next
// (also later, when the windows are realised), so a screen reader hears an introduction as the
// name of the next group, or a group's title as the label of the field below it. Keeps the
// labels below `root` to what label_control() joined, now and whenever wx changes them.
void correct_label_relations(wxWindow* root);

// Makes the arrow keys select in a radio box, as in every GTK radio group: the item that
// takes the focus becomes the chosen one, with the box's change event. (wx moves only the
// focus, so the value used would differ from the one the screen reader just said.)
void select_on_focus(wxRadioBox* box);

// Adds `page` to `notebook` with a tab label whose "&" mnemonic works: Alt and the letter
// select the page (wx alone drops the mnemonic of notebook tabs on GTK).
void add_notebook_page(wxNotebook* notebook, wxWindow* page, const wxString& label);
// The mnemonic letter of the tab of `notebook`'s page `page`, lower case, or 0.
wxUniChar tab_mnemonic(wxNotebook* notebook, std::size_t page);

// Fields take the focus without selecting their text (see replace_value_on_first_key).
void keep_field_text_unselected_on_focus();

// Makes the entry of an editable combo box its one stop for the keyboard: GTK stops at the
// list's button too, which the screen reader names as the box once more.
void one_keyboard_stop(wxComboBox* box);

// A modal message box named by its title, with OK or (with wxYES_NO) Ja and Nein; returns the
// button pressed (wxOK, wxYES, wxNO).
int show_message_box(const wxString& text, const wxString& title, long style);
// The "Über Ferolin" box: name, version, description, copyright, without a logo.
void show_about_box(const wxAboutDialogInfo& info);

// Makes a list box read as a list: GTK presents it as a table of one column, and a screen
// reader then says an entry's name without its place ("sig.png" where a list says
// "sig.png 1 von 3"). The box becomes a list and its entries list items whose names end with
// their place, renewed whenever the entries change.
void read_as_list(wxWindow* list_box);

// GTK 3's single-line fields report the run of their text's attributes short by one position
// for every letter beyond ASCII ("ä", "ß"), and Orca stops reading where the run ends:
// "Keine Datei ausgewählt" was heard as "Keine Datei ausgewähl". Our fields have one run of
// uniform attributes, so their run is made the whole text. Once for the process.
void repair_field_text_runs();

// The window is closing and wx takes the notebook's pages out one by one: GTK's accessibles of
// the removed pages would still be asked for their tabs by the accessibility bridge (GTK prints
// an assertion failure for each). Parting the notebook from its accessible retires them first.
void quiet_page_removal(wxNotebook* notebook);

// Gives the status bar the status-bar role and `text` as its accessible name, so that the
// screen reader's "read status bar" command finds it and reads the last status again.
void describe_status_bar(wxWindow* status_bar, const wxString& text);

// Speaks status texts through the screen reader: each text gets a fresh, tiny label with the
// notification role, shown on the next turn of the event loop, which Orca speaks every time
// (re-showing one label within one call is often merged away). The last few labels stay, so
// that the reader can still ask a label for its text when it gets to the event.
class StatusAnnouncer {
public:
    explicit StatusAnnouncer(wxWindow* parent);
    void announce(const wxString& text);

private:
    wxWindow* parent_;
    std::vector<wxStaticText*> labels_;  // oldest first
};

}  // namespace ferolin::ui
