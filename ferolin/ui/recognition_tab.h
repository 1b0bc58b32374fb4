// The text recognition tab: the language and the button that writes a searchable copy, in
// which screen readers read the scanned pages.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobox.h>

#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {

class RecognitionTab {
public:
    explicit RecognitionTab(ToolContext& context);

    wxRadioBox* language_choice = nullptr;  // in the order of RECOGNITION_LANGUAGES
    wxCheckBox* straighten_check = nullptr;
    wxButton* recognize_button = nullptr;

    wxPanel* _build_recognition_panel(wxWindow* parent);
    void on_recognize(wxCommandEvent& event);

private:
    ToolContext& context_;
};

}  // namespace ferolin::ui
