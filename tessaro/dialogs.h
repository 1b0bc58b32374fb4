// The seam through which Tessaro's handlers reach file dialogs, message boxes and the
// rotation question, so that tests can answer them. The program uses the real wx dialogs.
#pragma once

#include <optional>
#include <vector>

#include <wx/string.h>
#include <wx/window.h>

namespace tessaro {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The chosen path, or an empty string when the dialog did not end with OK.
    virtual wxString choose_file(wxWindow* parent, const wxString& message, const wxString& wildcard, long style) = 0;
    virtual void show_message(const wxString& text, const wxString& title, long style) = 0;
    // A Ja/Nein question with Nein as default; true for Ja.
    virtual bool ask_yes_no(const wxString& text, const wxString& title) = 0;
    // The index chosen in the rotation dialog, or none when it was cancelled.
    virtual std::optional<int> ask_rotation(wxWindow* parent, const std::vector<wxString>& choices) = 0;
};

class WxDialogs : public Dialogs {
public:
    wxString choose_file(wxWindow* parent, const wxString& message, const wxString& wildcard, long style) override;
    void show_message(const wxString& text, const wxString& title, long style) override;
    bool ask_yes_no(const wxString& text, const wxString& title) override;
    std::optional<int> ask_rotation(wxWindow* parent, const std::vector<wxString>& choices) override;
};

}  // namespace tessaro
