// The black-border tab: check the source file for black scan borders, and save a copy whose
// bordered pages show only their inner area.
#pragma once

#include <map>

#include <wx/button.h>
#include <wx/panel.h>

#include "ferolin/base/page_rect.h"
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
    // The results, on the window's thread: status and message box.
    void _show_borders_found(const std::map<int, PageRect>& found);
    void _show_borders_removed(const wxString& path, int total, int treated);

    ToolContext& context_;
};

}  // namespace ferolin::ui
