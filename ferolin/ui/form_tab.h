// The "Formular ausfüllen" tab: each field of the chosen form as a control of its own, in
// reading order, and the form saved with the values typed into them.
#pragma once

#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "ferolin/operations/forms.h"
#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {

class FormTab {
public:
    explicit FormTab(ToolContext& context) : context_(context) {}

    wxTextCtrl* summary_display = nullptr;
    wxPanel* fields_area = nullptr;
    wxCheckBox* flatten_check = nullptr;
    wxButton* save_button = nullptr;

    // The control of each field of the form shown, in the form's order.
    struct FieldControl {
        FormField field;
        wxWindow* control;
        bool offers_none;  // a radio group or list whose first item is "Keine Auswahl"
    };
    std::vector<FieldControl> controls;

    wxPanel* _build_form_panel(wxWindow* parent);
    void on_save(wxCommandEvent& event);

    // Reads the form of the source and shows its fields.
    void _load_form();
    // The value that the control of `entry` holds, as the form stores it.
    std::string _value_of(const FieldControl& entry) const;
    // The values that differ from what `base` holds.
    std::vector<FieldValue> _changed_values(const Form& base) const;

private:
    void _show_form(const std::string& source, const Form& form);
    void _add_control(class PanelBuilder& build, const FormField& field);
    // Asks what must be asked and saves what differs from `now`, the form as the file holds it.
    void _save(const Form& now);

    ToolContext& context_;
    std::string form_source_;  // the file whose fields are shown
    Form form_;
    wxWindow* fields_page_ = nullptr;
};

}  // namespace ferolin::ui
