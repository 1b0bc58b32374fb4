// The "Seiten anordnen" tab: a new page order typed as a list, the order reversed, or a duplex
// scan's fronts and backs put together.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "ferolin/operations/arranging.h"
#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {

class ArrangeTab {
public:
    explicit ArrangeTab(ToolContext& context) : context_(context) {}

    wxTextCtrl* order_field = nullptr;
    wxButton* arrange_button = nullptr;
    wxButton* reverse_button = nullptr;
    wxRadioBox* backs_choice = nullptr;
    wxTextCtrl* backs_display = nullptr;
    wxButton* backs_button = nullptr;
    wxButton* no_backs_button = nullptr;
    wxButton* collate_button = nullptr;

    wxPanel* _build_arrange_panel(wxWindow* parent);

    void on_arrange(wxCommandEvent& event);
    void on_reverse(wxCommandEvent& event);
    void on_choose_backs(wxCommandEvent& event);
    void on_forget_backs(wxCommandEvent& event);
    void on_collate(wxCommandEvent& event);

    // The backs file of a duplex scan kept in two files; none: the backs follow the fronts.
    std::optional<wxString> backs_path;

private:
    // Says the order, asks where to save, and writes the source in that order.
    void _save_in_order(const std::string& source, const std::vector<int>& order);
    // The steps once both files' page counts are known.
    void _collate(DuplexScan scan, int front_pages, int back_pages);

    ToolContext& context_;
};

}  // namespace ferolin::ui
