// The split, remove-pages, extract and rotate tabs.
#pragma once

#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "ferolin/operations/page_operations.h"
#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {

class PageTabs {
public:
    explicit PageTabs(ToolContext& context);

    wxRadioBox* split_mode_choice = nullptr;
    wxSpinCtrl* split_size = nullptr;
    wxButton* split_button = nullptr;
    wxTextCtrl* remove_pages_field = nullptr;
    wxButton* remove_button = nullptr;
    wxSpinCtrl* extract_start = nullptr;
    wxSpinCtrl* extract_end = nullptr;
    wxButton* extract_button = nullptr;
    wxRadioBox* angle_choice = nullptr;
    wxButton* rotate_button = nullptr;

    wxPanel* _build_split_panel(wxWindow* parent);
    wxPanel* _build_remove_panel(wxWindow* parent);
    wxPanel* _build_extract_panel(wxWindow* parent);
    wxPanel* _build_rotate_panel(wxWindow* parent);

    void on_split(wxCommandEvent& event);
    void on_remove_pages(wxCommandEvent& event);
    void on_extract(wxCommandEvent& event);
    void on_rotate(wxCommandEvent& event);

    // Fits the page fields' range to the source file: 1 to its page count, widened to the
    // values they hold, so that nothing moves before the button says what is wrong.
    // The steps after the source's page count was read.
    void _remove_pages(const std::string& source, const std::string& list, int total);
    void _split(const std::string& source, const SplitRequest& request, const std::vector<SplitPart>& parts);
    // The spin box of the part size is there only for "Alle N Seiten".
    void _update_split_controls();
    SplitRequest _split_request() const;
    void _extract(const std::string& source, int start, int end, int total);
    // Lets the extract range reach the source's last page.
    void _fit_extract_range(int total);

private:
    ToolContext& context_;
};

}  // namespace ferolin::ui
