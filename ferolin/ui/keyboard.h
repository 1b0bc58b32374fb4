// The window's keys beyond what the toolkit gives: Ctrl+Tab between the tabs, and Alt+letters
// that reach the current page's own controls before the tabs and the menu.
#pragma once

#include <wx/event.h>
#include <wx/notebook.h>

namespace ferolin::ui {

// Binds the keys on `notebook`'s top-level window:
// - Ctrl+Tab and Ctrl+Shift+Tab select the next and the previous tab from anywhere;
// - Alt+letter: on the tab strip, the tab with that mnemonic; elsewhere the current page's
//   control with that mnemonic (a button is pressed, a check box toggled, a labelled field
//   focused; several sharing the letter take the focus in turn), else the tab with it, else
//   the menu.
void bind_window_keys(wxNotebook* notebook);

// Lets a screen reader name each field when the focus enters it, and keeps typing into a field
// replacing its value. GTK selects a field's text when it takes the focus, and Orca, handling
// that selection before the focus, then says only the value ("1") without the field's name.
// So fields take the focus unselected, and the first character typed after the focus arrived
// replaces the whole value, as it did when it was selected (a movement key or a click first
// keeps the value and puts the caret where the user wants it).
void replace_value_on_first_key(wxWindow* root);

// The letter after the "&" of a wx label, lower case, or 0 when it has none.
wxUniChar mnemonic_of(const wxString& label);

}  // namespace ferolin::ui
