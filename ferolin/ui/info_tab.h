// The information tab: show page count, title, author and protection; save a copy with a new
// title and author.
#pragma once

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {

class InfoTab {
public:
    explicit InfoTab(ToolContext& context);

    wxButton* info_button = nullptr;
    wxTextCtrl* info_display = nullptr;
    wxTextCtrl* title_field = nullptr;
    wxTextCtrl* author_field = nullptr;
    wxButton* meta_button = nullptr;

    wxPanel* _build_info_panel(wxWindow* parent);
    void on_show_info(wxCommandEvent& event);
    void on_save_metadata(wxCommandEvent& event);

private:
    ToolContext& context_;
};

}  // namespace ferolin::ui
