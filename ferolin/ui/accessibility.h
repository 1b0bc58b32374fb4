// Accessible names and descriptions that reach the platform accessibility API (AT-SPI),
// and status texts that a screen reader speaks.
#pragma once

#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/window.h>

namespace ferolin::ui {

// Sets the control's wx name and help text and makes the same texts the accessible name
// and description of the GTK widget that takes the focus. Every control goes through here.
void describe_control(wxWindow* control, const wxString& name, const wxString& help = wxString());

// Makes `label` the label of `field`: its mnemonic moves the focus to the field, and the
// field is "labelled by" it for assistive technology.
void label_control(wxStaticText* label, wxWindow* field);

// Adds `page` to `notebook` with a tab label whose "&" mnemonic works: Alt and the letter
// select the page (wx alone drops the mnemonic of notebook tabs on GTK).
void add_notebook_page(wxNotebook* notebook, wxWindow* page, const wxString& label);

// A hidden label with the notification role. announce() gives it the text as accessible
// name and shows it, which screen readers (Orca) speak.
class StatusAnnouncer {
public:
    explicit StatusAnnouncer(wxWindow* parent);
    void announce(const wxString& text);

private:
    wxStaticText* label_;
};

}  // namespace ferolin::ui
