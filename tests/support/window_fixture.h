// The real main window with scripted dialogs, for the window tests.
#pragma once

#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/app.h>

#include "ferolin/ui/mainframe.h"
#include "ferolin/ui/text.h"
#include "ferolin/ui/tools_panel.h"
#include "support/fixtures.h"
#include "support/scripted_dialogs.h"

namespace ferolin::test_support {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs = std::make_shared<ScriptedDialogs>();
        frame = new ui::MainFrame(dialogs);
        frame->Show();
        tools = frame->tools_panel.get();
    }
    void TearDown() override {
        if (!wxTheApp->IsScheduledForDestruction(frame)) frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    wxString path(const std::string& name) const { return ui::to_wx((dir / name).string()); }
    wxString status() const { return frame->status_bar->GetStatusText(); }
    // Whether `control` holds the keyboard focus of the window.
    static bool focused(wxWindow* control) { return gtk_widget_is_focus(control->GetHandle()); }
    // Chooses `name` in the tool tabs' source dialog.
    void choose_source(const std::string& name) {
        dialogs->file_answers.push_back({path(name)});
        wxCommandEvent event;
        tools->on_choose_file(event);
        wait_for_job(frame->jobs());  // the file is read beside the window
    }

    TempDir dir;
    std::shared_ptr<ScriptedDialogs> dialogs;
    ui::MainFrame* frame = nullptr;
    ui::ToolsPanel* tools = nullptr;
};

}  // namespace ferolin::test_support
