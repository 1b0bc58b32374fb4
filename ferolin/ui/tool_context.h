// What every tool tab shares: the notebook, the status callback, the dialogs, the source file
// shown on all tool tabs, and the steps that every tool handler goes through.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include "ferolin/ui/dialogs.h"
#include "ferolin/ui/job_runner.h"
#include "ferolin/ui/status.h"

namespace ferolin::ui {

// What a successful operation reports: the status text and the "Erfolgreich" box text.
struct Success {
    wxString status;
    wxString message;
};

// Runs `operation` as a job of `jobs` and reports its outcome: on success its status text and
// the "Erfolgreich" box; on failure "`failure_status`: message" in the status bar and the
// message in a "Fehler" box, after `failure_lead` when one is given. `operation` runs on the
// worker thread: it gets every input by value.
void run_reported(JobRunner& jobs, Dialogs& dialogs, const StatusCallback& status_callback,
                  const char* failure_status, std::function<Success(Job& job)> operation,
                  const char* failure_lead = nullptr);
// The failure half of run_reported(), for handlers that report in their own way.
void report_failure(Dialogs& dialogs, const StatusCallback& status_callback, const char* failure_status,
                    const std::exception& error, const char* failure_lead = nullptr);

// An optional component as a handler checks it.
struct Component {
    bool available;  // its capability flag
    bool built_in;   // part of this build
    const char* name;
};

class ToolContext {
public:
    ToolContext(wxNotebook* notebook, StatusCallback status_callback, Dialogs& dialogs, JobRunner& jobs);

    wxNotebook* notebook;
    StatusCallback status_callback;
    wxString current_path;  // empty until the user chooses a source file
    std::vector<wxTextCtrl*> path_displays;
    std::vector<wxButton*> choose_buttons;  // "PDF auswählen…" of each tool tab
    Dialogs& dialogs;
    JobRunner& jobs;

    // The choose button of every source box.
    void on_choose_file(wxCommandEvent& event);
    // Runs `listener` after every newly chosen source file, with its page count where it could
    // be read.
    void follow_source(std::function<void(std::optional<int> pages)> listener);
    // The folder of the source file, where file and folder dialogs start; empty without one.
    wxString _start_folder() const;

    // Handler steps. Each returns false (or an empty path) when the handler has to end; the
    // step itself has told the user why.
    bool _require_source();
    // Shows the "Paket fehlt" box unless every component is there.
    bool _require_components(const std::vector<Component>& components);
    // Shows a "Hinweis" box about a missing input and puts the focus on its field.
    void _hint(const char* text, wxWindow* field);
    // Runs a validation step; a failure is shown in an error box with `title`, and the focus
    // goes to `field`, where the faulty input is.
    bool _check_input(const char* title, const std::function<void()>& step, wxWindow* field = nullptr);
    // The chosen output PDF with ".pdf" made sure, or an empty string when cancelled.
    wxString _ask_save_path(const wxString& message, const wxString& default_name = wxString());
    // The same for another kind of file, such as "Textdateien (*.txt)|*.txt" and ".txt".
    wxString _ask_output_file(const wxString& message, const char* wildcard, const char* extension,
                              const wxString& default_name = wxString());
    // Asks for the folder of per-page files with `extension` and, when files of those names are
    // there already, whether to replace them (`kind` names them: "Einzelseiten"). Returns the
    // folder, or an empty string when the user cancels or declines.
    wxString _ask_page_folder(const char* message, const char* extension, const char* kind);
    // Reads from the source on the worker thread, so that a large or slow file never freezes the
    // window; said only when it takes a moment ("Lese „brief.pdf“ …"). `read` gets the source's
    // path and returns what the window does next; `on_failure` hears why it could not.
    void _read_source(std::function<JobRunner::Finish(const std::string& source)> read, JobRunner::Failure on_failure);
    // A failure of _read_source() shown as _check_input() shows one: in a box with `title`, the
    // focus then on `field`.
    JobRunner::Failure _input_failure(const char* title, wxWindow* field = nullptr);
    // Runs `operation` as a job and reports it as run_reported() does.
    void _report(const char* failure_status, std::function<Success(Job& job)> operation);
    void _report_failure(const char* failure_status, const std::exception& error);

    // The "Paket fehlt" box text for one or two missing components; `built_in` tells whether this
    // build holds them (then they only need installing) or was made without them.
    static wxString _missing_package_text(const std::vector<wxString>& components, bool built_in = true);

private:
    std::vector<std::function<void(std::optional<int> pages)>> source_listeners_;
};

}  // namespace ferolin::ui
