// Answers the window's dialogs from a script and records every request and message box.
#pragma once

#include <chrono>
#include <deque>
#include <vector>

#include <wx/button.h>

#include "ferolin/ui/dialogs.h"
#include "ferolin/ui/job_runner.h"

namespace ferolin::test_support {

struct ShownMessage {
    wxString text;
    wxString title;
    long style;
};

class ScriptedDialogs : public ui::Dialogs {
public:
    // Queued answers; an empty answer (or none queued) means the user cancelled.
    std::deque<std::vector<wxString>> file_answers;
    std::deque<wxString> folder_answers;
    // Buttons pressed in message boxes, in order (wxYES, wxNO); wxOK when none is queued.
    std::deque<int> message_answers;

    std::vector<ui::FileRequest> file_requests;
    std::vector<wxString> folder_requests;
    std::vector<wxString> folder_starts;  // where each folder dialog started
    std::vector<ShownMessage> messages;
    int about_boxes = 0;
    wxAboutDialogInfo last_about;

    std::vector<wxString> choose_files(const ui::FileRequest& request) override;
    wxString choose_folder(wxWindow* parent, const wxString& message, const wxString& folder) override;
    int show_message(const wxString& text, const wxString& title, long style) override;
    void show_about(const wxAboutDialogInfo& info) override;
};

// Sends a button press through the button's event handlers, as a real click does, and waits
// until the job it started, if any, has reported its result.
void click(wxButton* button);
// Lets the window handle its events until `jobs` runs no job; false when `limit` passed first.
bool wait_for_job(const ui::JobRunner& jobs, std::chrono::milliseconds limit = std::chrono::seconds(120));

}  // namespace ferolin::test_support
