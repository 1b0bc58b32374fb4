// The password tab: add protection with a new password, or remove it with the current one.
#pragma once

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {

class PasswordTab {
public:
    explicit PasswordTab(ToolContext& context);

    wxTextCtrl* encrypt_password = nullptr;
    wxButton* encrypt_button = nullptr;
    wxTextCtrl* decrypt_password = nullptr;
    wxButton* decrypt_button = nullptr;

    wxPanel* _build_password_panel(wxWindow* parent);
    void on_encrypt(wxCommandEvent& event);
    void on_decrypt(wxCommandEvent& event);

private:
    ToolContext& context_;
};

}  // namespace ferolin::ui
