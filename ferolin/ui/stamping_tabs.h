// The watermark and page-number tabs.
#pragma once

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {

// Holds the controls and handlers of two independent tabs that share one context. The pointers are
// null until the matching build method has run, so each handler depends on its own panel being
// built first.
class StampingTabs {
public:
    explicit StampingTabs(ToolContext& context);

    wxTextCtrl* watermark_text_field = nullptr;
    wxButton* watermark_button = nullptr;
    wxSpinCtrl* page_number_start = nullptr;
    wxRadioBox* page_number_position = nullptr;  // in the order of PAGE_NUMBER_POSITIONS
    wxButton* page_number_button = nullptr;

    wxPanel* _build_watermark_panel(wxWindow* parent);
    wxPanel* _build_page_numbers_panel(wxWindow* parent);

    void on_watermark(wxCommandEvent& event);
    void on_add_page_numbers(wxCommandEvent& event);

private:
    ToolContext& context_;
};

}  // namespace ferolin::ui
