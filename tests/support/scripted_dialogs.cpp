/*
 * Replaces modal dialogs by queues: each call records its request first, then takes the front
 * answer, or a default if none is left, so it never blocks. click() and wait_for_job() drive the
 * window from the test's own thread.
 */
#include "support/scripted_dialogs.h"

#include <thread>

#include <wx/app.h>
#include <wx/utils.h>

#include "ferolin/ui/mainframe.h"

namespace ferolin::test_support {

std::vector<wxString> ScriptedDialogs::choose_files(const ui::FileRequest& request) {
    file_requests.push_back(request);
    if (file_answers.empty()) return {};
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

wxString ScriptedDialogs::choose_folder(wxWindow*, const wxString& message, const wxString& folder) {
    folder_requests.push_back(message);
    folder_starts.push_back(folder);
    if (folder_answers.empty()) return {};
    auto answer = folder_answers.front();
    folder_answers.pop_front();
    return answer;
}

int ScriptedDialogs::show_message(const wxString& text, const wxString& title, long style) {
    messages.push_back({text, title, style});
    if (message_answers.empty()) return wxOK;
    const int answer = message_answers.front();
    message_answers.pop_front();
    return answer;
}

void ScriptedDialogs::show_about(const wxAboutDialogInfo& info) {
    ++about_boxes;
    last_about = info;
}

void click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
    // The handlers have run by now. A button outside a MainFrame has no job runner to wait for.
    if (auto* frame = wxDynamicCast(wxGetTopLevelParent(button), ui::MainFrame)) wait_for_job(frame->jobs());
}

bool wait_for_job(const ui::JobRunner& jobs, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // An idle runner gives true at once, whatever the limit.
    while (jobs.busy()) {
        if (std::chrono::steady_clock::now() > until) return false;
        // The test holds the main thread, so queued events are delivered only if this loop does
        // it.
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace ferolin::test_support
