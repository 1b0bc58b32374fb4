// What Tessaro tells a screen reader: names of controls, labels, and spoken log lines.
#pragma once

#include <vector>

#include <wx/stattext.h>
#include <wx/window.h>

namespace tessaro {

// The accessible name (and role, when given) of the control's focusable GTK widget.
void name_for_screen_reader(wxWindow* control, const wxString& name);
void make_dialog_for_screen_reader(wxWindow* dialog);

// `label` names `field` for the screen reader: "labelled by" and its mnemonic.
void label_for_screen_reader(wxStaticText* label, wxWindow* field);

// A modal message box over the main window, named by its title (which GTK's own would not
// say); `style` as for wxMessageBox (wxYES_NO asks, with "Nein" as its default). Returns wxYES,
// wxNO or wxOK.
int show_message_box(const wxString& text, const wxString& title, long style);

// Speaks texts as notifications: each text a fresh, hidden label shown on the next idle turn,
// which Orca speaks every time; the last few stay for the reader to query.
class Announcer {
public:
    explicit Announcer(wxWindow* parent) : parent_(parent) {}
    void announce(const wxString& text);

private:
    wxWindow* parent_;
    std::vector<wxStaticText*> labels_;  // oldest first
};

}  // namespace tessaro
