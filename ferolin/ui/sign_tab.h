// The sign tab: date and signature on chosen pages, with the places said in words.
#pragma once

#include <optional>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "ferolin/operations/signing.h"
#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {

class SignTab {
public:
    explicit SignTab(ToolContext& context);

    wxCheckBox* sign_date_checkbox = nullptr;
    wxTextCtrl* sign_date_field = nullptr;
    wxRadioBox* sign_mode_choice = nullptr;  // 0 none, 1 image file, 2 typed name
    wxTextCtrl* sign_image_display = nullptr;
    wxButton* sign_image_button = nullptr;
    std::optional<wxString> sign_signature_image_path;
    wxTextCtrl* sign_name_field = nullptr;
    wxRadioBox* sign_target_choice = nullptr;  // 0 all pages, 1 page list
    wxTextCtrl* sign_target_pages_field = nullptr;
    wxRadioBox* sign_position_choice = nullptr;  // 0 right, 1 centre, 2 left
    wxButton* sign_button = nullptr;

    wxPanel* _build_sign_panel(wxWindow* parent);

    void _update_sign_mode_controls();
    void on_sign_mode_change(wxCommandEvent& event);
    void _update_sign_target_controls();
    void on_sign_target_change(wxCommandEvent& event);
    void on_choose_signature_image(wxCommandEvent& event);
    void on_sign(wxCommandEvent& event);
    // What is placed, as the tab's controls say it.
    struct Signature {
        std::optional<std::string> date, image, name;
        std::string position;
    };
    // The steps after the source's page count was read.
    void _sign(const std::string& source, const std::string& target, const Signature& signature, int total);
    static wxString _build_sign_summary(const std::vector<PageResult>& page_results);

private:
    ToolContext& context_;
};

}  // namespace ferolin::ui
