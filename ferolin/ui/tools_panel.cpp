#include "ferolin/ui/tools_panel.h"

#include <functional>

#include "ferolin/ui/accessibility.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {

ToolsPanel::ToolsPanel(wxNotebook* notebook_, StatusCallback status, Dialogs& dialogs_)
    : ToolContext(notebook_, std::move(status), dialogs_),
      pages(*this),
      protection(*this),
      conversions(*this),
      stamping(*this),
      sign(*this),
      borders(*this) {
    using Builder = std::function<wxPanel*(wxWindow*)>;
    const std::pair<const char*, Builder> tabs[] = {
        {"PDF &Trennen", [this](wxWindow* parent) { return pages._build_split_panel(parent); }},
        {"Seiten &entfernen", [this](wxWindow* parent) { return pages._build_remove_panel(parent); }},
        {"E&xtrahieren", [this](wxWindow* parent) { return pages._build_extract_panel(parent); }},
        {"PDF &Drehen", [this](wxWindow* parent) { return pages._build_rotate_panel(parent); }},
        {"&Passwort hinzufügen", [this](wxWindow* parent) { return protection._build_password_panel(parent); }},
        {"&Informationen anzeigen", [this](wxWindow* parent) { return protection._build_info_panel(parent); }},
        {"PDF zu &Bild", [this](wxWindow* parent) { return conversions._build_pdf_to_image_panel(parent); }},
        {"Bild zu PD&F", [this](wxWindow* parent) { return conversions._build_image_to_pdf_panel(parent); }},
        {"PDF &Komprimieren", [this](wxWindow* parent) { return stamping._build_compress_panel(parent); }},
        {"&Wasserzeichen hinzufügen", [this](wxWindow* parent) { return stamping._build_watermark_panel(parent); }},
        {"&Seitenzahlen einfügen", [this](wxWindow* parent) { return stamping._build_page_numbers_panel(parent); }},
        {"Si&gnieren", [this](wxWindow* parent) { return sign._build_sign_panel(parent); }},
        {"Text expo&rtieren", [this](wxWindow* parent) { return conversions._build_text_extract_panel(parent); }},
        {"Sc&hwarze Rahmen entfernen", [this](wxWindow* parent) { return borders._build_remove_border_panel(parent); }},
    };
    for (const auto& [label, build] : tabs) add_notebook_page(notebook, build(notebook), to_wx(label));
}

}  // namespace ferolin::ui
