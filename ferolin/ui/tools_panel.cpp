/*
 * Fills the notebook with one tab per row of the tool table, except the merge row. The constructor
 * first sets up the shared context, then hands it to each group of tabs, and only then walks the
 * table. For each row, build_tab() looks the key up and calls the matching group's build method,
 * with the notebook as parent. A new tool therefore needs both a table row and a builder under the
 * same key.
 */
#include "ferolin/ui/tools_panel.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ferolin/operations/tools.h"

#include "ferolin/ui/accessibility.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {

// The groups receive *this while later members are still unconstructed, so their constructors can
// rely on the ToolContext base but not on one another.
ToolsPanel::ToolsPanel(wxNotebook* notebook_, StatusCallback status, Dialogs& dialogs_, JobRunner& jobs_)
    : ToolContext(notebook_, std::move(status), dialogs_, jobs_),
      pages(*this),
      arrange(*this),
      password(*this),
      info(*this),
      conversions(*this),
      compression(*this),
      stamping(*this),
      sign(*this),
      borders(*this),
      recognition(*this),
      form(*this) {
    // The tabs come in the tool table's order, with its labels; the merge tab is the window's own.
    for (const ToolInfo& tool : tools()) {
        // build_tab() has no entry for "merge" and would throw without this skip.
        if (std::string_view(tool.key) == "merge") continue;
        add_notebook_page(notebook, build_tab(tool.key, notebook), to_wx(tool.tab_label));
    }
}

wxPanel* ToolsPanel::build_tab(std::string_view key, wxWindow* parent) {
    using Builder = std::function<wxPanel*(wxWindow*)>;
    // Building this table creates no panel; a lambda does so only when called. Its order doesn't
    // affect the tabs: "borders" stands last here, but its tab goes where tools() lists it.
    const std::pair<std::string_view, Builder> builders[] = {
        {"split", [this](wxWindow* at) { return pages._build_split_panel(at); }},
        {"remove-pages", [this](wxWindow* at) { return pages._build_remove_panel(at); }},
        {"extract", [this](wxWindow* at) { return pages._build_extract_panel(at); }},
        {"rotate", [this](wxWindow* at) { return pages._build_rotate_panel(at); }},
        {"arrange", [this](wxWindow* at) { return arrange._build_arrange_panel(at); }},
        {"password", [this](wxWindow* at) { return password._build_password_panel(at); }},
        {"info", [this](wxWindow* at) { return info._build_info_panel(at); }},
        {"to-images", [this](wxWindow* at) { return conversions._build_pdf_to_image_panel(at); }},
        {"from-images", [this](wxWindow* at) { return conversions._build_image_to_pdf_panel(at); }},
        {"compress", [this](wxWindow* at) { return compression._build_compress_panel(at); }},
        {"watermark", [this](wxWindow* at) { return stamping._build_watermark_panel(at); }},
        {"page-numbers", [this](wxWindow* at) { return stamping._build_page_numbers_panel(at); }},
        {"sign", [this](wxWindow* at) { return sign._build_sign_panel(at); }},
        {"text", [this](wxWindow* at) { return conversions._build_text_extract_panel(at); }},
        {"ocr", [this](wxWindow* at) { return recognition._build_recognition_panel(at); }},
        {"form", [this](wxWindow* at) { return form._build_form_panel(at); }},
        {"borders", [this](wxWindow* at) { return borders._build_remove_border_panel(at); }},
    };
    for (const auto& [tool_key, build] : builders)
        if (tool_key == key) return build(parent);
    // Reached when a table row has no builder; the exception leaves the constructor, so no
    // ToolsPanel comes into being.
    throw std::logic_error("Für das Werkzeug " + std::string(key) + " gibt es keinen Reiter.");
}

}  // namespace ferolin::ui
