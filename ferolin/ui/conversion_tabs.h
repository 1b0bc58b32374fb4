// The PDF-to-image, image-to-PDF and text-export tabs.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobox.h>

#include "ferolin/ui/file_list.h"
#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {

class ConversionTabs {
public:
    explicit ConversionTabs(ToolContext& context);

    wxRadioBox* image_format_choice = nullptr;  // 0 PNG, 1 JPG
    wxButton* pdf_to_image_button = nullptr;
    FileList images;  // the image-to-PDF tab's own list, independent of the source file
    wxButton* image_to_pdf_button = nullptr;
    wxButton* text_extract_button = nullptr;
    wxCheckBox* read_scans_check = nullptr;  // only where text recognition is there

    wxPanel* _build_pdf_to_image_panel(wxWindow* parent);
    wxPanel* _build_image_to_pdf_panel(wxWindow* parent);
    wxPanel* _build_text_extract_panel(wxWindow* parent);

    void on_pdf_to_image(wxCommandEvent& event);
    void on_image_to_pdf(wxCommandEvent& event);
    void on_extract_text(wxCommandEvent& event);

private:
    ToolContext& context_;
};

}  // namespace ferolin::ui
