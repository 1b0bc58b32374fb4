// The black-border tab: check the source file for black scan borders, and save a copy whose
// bordered pages show only their inner area.
#pragma once

#include <wx/button.h>
#include <wx/panel.h>

#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {

class BorderTab {
public:
    explicit BorderTab(ToolContext& context);

    wxButton* check_border_button = nullptr;
    wxButton* remove_border_button = nullptr;

    wxPanel* _build_remove_border_panel(wxWindow* parent);

    void on_check_border(wxCommandEvent& event);
    void on_remove_border(wxCommandEvent& event);

private:
    bool _require_border_components();

    ToolContext& context_;
};

}  // namespace ferolin::ui
