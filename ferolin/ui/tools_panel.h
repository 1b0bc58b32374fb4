// The fourteen tool tabs of the main notebook, the source file they share, and the steps
// that all their handlers go through.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ferolin/operations/signing.h"
#include "ferolin/ui/dialogs.h"
#include "ferolin/ui/status.h"

namespace ferolin::ui {

// Not a window: builds one panel per tool into the notebook, which owns them, and keeps
// the controls its handlers read.
class ToolsPanel {
public:
    ToolsPanel(wxNotebook* notebook, StatusCallback status_callback, Dialogs& dialogs);

    wxNotebook* notebook;
    StatusCallback status_callback;
    wxString current_path;  // empty until the user chooses a source file
    std::vector<wxTextCtrl*> path_displays;

    // Page tool tabs.
    wxButton* split_button = nullptr;
    wxTextCtrl* remove_pages_field = nullptr;
    wxButton* remove_button = nullptr;
    wxSpinCtrl* extract_start = nullptr;
    wxSpinCtrl* extract_end = nullptr;
    wxButton* extract_button = nullptr;
    wxRadioBox* angle_choice = nullptr;
    wxButton* rotate_button = nullptr;

    // Sign tab.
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

    std::pair<wxTextCtrl*, wxButton*> _add_source_box(wxPanel* panel, wxSizer* outer_sizer);
    void on_choose_file(wxCommandEvent& event);
    bool _require_source();
    // The folder of the source file, where file and folder dialogs start; empty without one.
    wxString _start_folder() const;
    // The chosen output path with ".pdf" made sure, or an empty string when cancelled.
    wxString _ask_save_path(const wxString& message, const wxString& default_name = wxString());

    // The "Paket fehlt" box text for one or two missing components; `built_in` tells whether this
    // build holds them (then they only need installing) or was made without them.
    static wxString _missing_package_text(const std::vector<wxString>& components, bool built_in = true);

    wxPanel* _build_split_panel(wxWindow* parent);
    wxPanel* _build_remove_panel(wxWindow* parent);
    wxPanel* _build_extract_panel(wxWindow* parent);
    wxPanel* _build_rotate_panel(wxWindow* parent);
    wxPanel* _build_password_panel(wxWindow* parent);
    wxPanel* _build_info_panel(wxWindow* parent);
    wxPanel* _build_pdf_to_image_panel(wxWindow* parent);
    wxPanel* _build_image_to_pdf_panel(wxWindow* parent);
    wxPanel* _build_compress_panel(wxWindow* parent);
    wxPanel* _build_watermark_panel(wxWindow* parent);
    wxPanel* _build_page_numbers_panel(wxWindow* parent);
    wxPanel* _build_sign_panel(wxWindow* parent);
    wxPanel* _build_text_extract_panel(wxWindow* parent);
    wxPanel* _build_remove_border_panel(wxWindow* parent);

    // Fits the page fields' range to the source file: 1 to its page count, widened to the
    // values they hold, so that nothing moves before the button says what is wrong.
    void _fit_extract_range();

    void on_split(wxCommandEvent& event);
    void on_remove_pages(wxCommandEvent& event);
    void on_extract(wxCommandEvent& event);
    void on_rotate(wxCommandEvent& event);

    void _update_sign_mode_controls();
    void on_sign_mode_change(wxCommandEvent& event);
    void _update_sign_target_controls();
    void on_sign_target_change(wxCommandEvent& event);
    void on_choose_signature_image(wxCommandEvent& event);
    void on_sign(wxCommandEvent& event);
    static wxString _build_sign_summary(const std::vector<PageResult>& page_results);

private:
    using Handler = void (ToolsPanel::*)(wxCommandEvent&);

    // What a successful operation reports: the status text and the "Erfolgreich" box text.
    struct Success {
        wxString status;
        wxString message;
    };

    // Builder steps: a panel with its sizer and the source box on top, an introduction, a
    // described button bound to a handler, a label that names the following field.
    wxPanel* _begin_panel(wxWindow* parent, wxBoxSizer*& sizer);
    wxPanel* _build_pending_panel(wxWindow* parent, const char* intro);
    void _add_intro(wxPanel* panel, wxSizer* sizer, const char* text);
    // A label and the text field it names, both children of `parent`.
    wxTextCtrl* _add_labelled_field(wxWindow* parent, wxSizer* sizer, const char* label, const char* name,
                                    const char* help, const wxString& value = wxString(), int border = 10);
    wxButton* _add_button(wxWindow* parent, wxSizer* sizer, const char* label, const char* name, const char* help,
                          Handler handler, int flags = wxALL, int border = 10);
    void _bind(wxButton* button, Handler handler);

    // Handler steps. _check_input runs a validation step and shows any failure in an error box
    // with `title`, then puts the focus on `field`, where the faulty input is; _hint shows a
    // "Hinweis" box about a missing input and focuses its field; _report runs the operation
    // and reports success or failure.
    bool _check_input(const char* title, const std::function<void()>& step, wxWindow* field = nullptr);
    void _hint(const char* text, wxWindow* field);
    void _report(const char* failure_status, const std::function<Success()>& operation);
    // Shows the "Paket fehlt" box and returns false unless every component is there.
    struct Component {
        bool available;  // its capability flag
        bool built_in;   // part of this build
        const char* name;
    };
    bool _require_components(const std::vector<Component>& components);

    Dialogs& dialogs_;
};

}  // namespace ferolin::ui
