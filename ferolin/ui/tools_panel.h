// The fourteen tool tabs of the main notebook and the source file they share. Each group of
// tabs is its own object on the shared tool context.
#pragma once

#include <wx/notebook.h>
#include <wx/panel.h>

#include "ferolin/ui/border_tab.h"
#include "ferolin/ui/conversion_tabs.h"
#include "ferolin/ui/dialogs.h"
#include "ferolin/ui/page_tabs.h"
#include "ferolin/ui/protection_tabs.h"
#include "ferolin/ui/sign_tab.h"
#include "ferolin/ui/stamping_tabs.h"
#include "ferolin/ui/status.h"
#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {

// Not a window: builds one panel per tool into the notebook, which owns them.
class ToolsPanel : public ToolContext {
public:
    ToolsPanel(wxNotebook* notebook, StatusCallback status_callback, Dialogs& dialogs);

    PageTabs pages;
    ProtectionTabs protection;
    ConversionTabs conversions;
    StampingTabs stamping;
    SignTab sign;
    BorderTab borders;
};

}  // namespace ferolin::ui
