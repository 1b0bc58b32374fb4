// The tool tabs of the main notebook, one per row of the tool table after the merge tab, and
// the source file they share. Each group of tabs is its own object on the shared tool context.
#pragma once

#include <string_view>

#include <wx/notebook.h>
#include <wx/panel.h>

#include "ferolin/ui/arrange_tab.h"
#include "ferolin/ui/border_tab.h"
#include "ferolin/ui/compression_tab.h"
#include "ferolin/ui/conversion_tabs.h"
#include "ferolin/ui/dialogs.h"
#include "ferolin/ui/form_tab.h"
#include "ferolin/ui/page_tabs.h"
#include "ferolin/ui/info_tab.h"
#include "ferolin/ui/password_tab.h"
#include "ferolin/ui/recognition_tab.h"
#include "ferolin/ui/sign_tab.h"
#include "ferolin/ui/stamping_tabs.h"
#include "ferolin/ui/status.h"
#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {

// Not a window: builds one panel per tool into the notebook, which owns them.
class ToolsPanel : public ToolContext {
public:
    ToolsPanel(wxNotebook* notebook, StatusCallback status_callback, Dialogs& dialogs, JobRunner& jobs);

    PageTabs pages;
    ArrangeTab arrange;
    PasswordTab password;
    InfoTab info;
    ConversionTabs conversions;
    CompressionTab compression;
    StampingTabs stamping;
    SignTab sign;
    BorderTab borders;
    RecognitionTab recognition;
    FormTab form;

private:
    // The tab of the tool `key`, built into `parent`.
    wxPanel* build_tab(std::string_view key, wxWindow* parent);
};

}  // namespace ferolin::ui
