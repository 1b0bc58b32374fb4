// The compression tab: the image quality and the button that writes a smaller copy.
#pragma once

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/radiobox.h>

#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {

class CompressionTab {
public:
    explicit CompressionTab(ToolContext& context);

    wxRadioBox* compress_quality_choice = nullptr;  // in the order of IMAGE_QUALITIES
    wxButton* compress_button = nullptr;

    wxPanel* _build_compress_panel(wxWindow* parent);
    void on_compress(wxCommandEvent& event);

private:
    ToolContext& context_;
};

}  // namespace ferolin::ui
