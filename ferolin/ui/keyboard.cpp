#include "ferolin/ui/keyboard.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/stattext.h>

#include "ferolin/ui/accessibility.h"

namespace ferolin::ui {
namespace {

// A control that an Alt+letter reaches, and the window that then takes the focus.
struct MnemonicTarget {
    wxWindow* control;
    wxWindow* focus;
};

// Collects the controls below `parent` that `letter` reaches; sets `owned` when one has the letter
// though it is disabled for now.
void collect_targets(wxWindow* parent, wxUniChar letter, std::vector<MnemonicTarget>& targets, bool& owned) {
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown()) continue;
        const bool named = mnemonic_of(child->GetLabel()) == letter;
        if (!child->IsEnabled()) {
            owned = owned || named;
            continue;
        }
        if (named && (dynamic_cast<wxButton*>(child) || dynamic_cast<wxCheckBox*>(child))) {
            targets.push_back({child, child});
        } else if (named && dynamic_cast<wxStaticText*>(child)) {
            wxWindow* field = labelled_field(static_cast<wxStaticText*>(child));
            if (field && field->IsEnabled()) targets.push_back({child, field});
            owned = owned || field;
        }
        collect_targets(child, letter, targets, owned);
    }
}

void activate(const MnemonicTarget& target) {
    target.focus->SetFocus();
    if (auto* button = dynamic_cast<wxButton*>(target.control)) {
        wxCommandEvent press(wxEVT_BUTTON, button->GetId());
        press.SetEventObject(button);
        button->ProcessWindowEvent(press);
    } else if (auto* check = dynamic_cast<wxCheckBox*>(target.control)) {
        check->SetValue(!check->GetValue());
        wxCommandEvent toggle(wxEVT_CHECKBOX, check->GetId());
        toggle.SetEventObject(check);
        toggle.SetInt(check->GetValue());
        check->ProcessWindowEvent(toggle);
    }
}

// Presses or focuses the current page's control with `letter`; false when the page has none. A
// letter of a control that is disabled for now stays the page's: it does nothing rather than
// take the user to another tab.
bool reach_page_control(wxNotebook* notebook, wxUniChar letter) {
    wxWindow* page = notebook->GetCurrentPage();
    if (!page) return false;
    std::vector<MnemonicTarget> targets;
    bool owned = false;
    collect_targets(page, letter, targets, owned);
    if (targets.empty()) return owned;
    if (targets.size() == 1) {
        activate(targets.front());
        return true;
    }
    // Several controls share the letter: each press moves the focus to the next of them.
    wxWindow* focused = wxWindow::FindFocus();
    auto current = std::find_if(targets.begin(), targets.end(), [&](const auto& t) { return t.focus == focused; });
    const auto next = current == targets.end() || current + 1 == targets.end() ? targets.begin() : current + 1;
    next->focus->SetFocus();
    return true;
}

bool select_tab(wxNotebook* notebook, wxUniChar letter) {
    for (std::size_t i = 0; i < notebook->GetPageCount(); ++i) {
        if (tab_mnemonic(notebook, i) != letter) continue;
        notebook->SetSelection(i);
        notebook->SetFocus();
        return true;
    }
    return false;
}

// A field whose value the first typed character replaces.
void bind_first_key(wxWindow* field, const std::function<void()>& select_all) {
    auto fresh = std::make_shared<bool>(false);
    field->Bind(wxEVT_SET_FOCUS, [fresh](wxFocusEvent& event) {
        *fresh = true;
        event.Skip();
    });
    field->Bind(wxEVT_LEFT_DOWN, [fresh](wxMouseEvent& event) {
        *fresh = false;
        event.Skip();
    });
    field->Bind(wxEVT_KEY_DOWN, [fresh, select_all](wxKeyEvent& event) {
        const bool typed = event.GetUnicodeKey() != WXK_NONE && event.GetUnicodeKey() >= 32 &&
                           !(event.GetModifiers() & (wxMOD_CONTROL | wxMOD_ALT));
        if (std::exchange(*fresh, false) && typed) select_all();
        event.Skip();
    });
}

}  // namespace

void replace_value_on_first_key(wxWindow* root) {
    keep_field_text_unselected_on_focus();
    for (wxWindow* child : root->GetChildren()) {
        if (auto* field = dynamic_cast<wxTextCtrl*>(child);
            field && field->IsEditable() && !field->IsMultiLine()) {
            bind_first_key(field, [field] { field->SelectAll(); });
        } else if (auto* spin = dynamic_cast<wxSpinCtrl*>(child)) {
            bind_first_key(spin, [spin] { spin->SetSelection(-1, -1); });
        }
        replace_value_on_first_key(child);
    }
}

wxUniChar mnemonic_of(const wxString& label) {
    for (std::size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] != '&') continue;
        if (label[i + 1] == '&') {
            ++i;
            continue;
        }
        return wxString(label[i + 1]).Lower()[0];
    }
    return 0;
}

void bind_window_keys(wxNotebook* notebook) {
    wxGetTopLevelParent(notebook)->Bind(wxEVT_CHAR_HOOK, [notebook](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (key == WXK_TAB && event.GetModifiers() & wxMOD_CONTROL && !event.AltDown()) {
            notebook->AdvanceSelection(!event.ShiftDown());
            notebook->SetFocus();
            return;
        }
        if (event.GetModifiers() == wxMOD_ALT && key < 0x10000 && wxIsalnum(key)) {
            // One place for each letter, wherever the focus is, on the tab strip too: the shown
            // page's control, else the tab.
            const wxUniChar letter = wxString(wxUniChar(key)).Lower()[0];
            if (reach_page_control(notebook, letter) || select_tab(notebook, letter)) return;
        }
        event.Skip();
    });
}

}  // namespace ferolin::ui
