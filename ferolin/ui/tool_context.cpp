/*
 * Gives the tool tabs their common ground: the chosen source file, the checks before an operation,
 * the file dialogs and the reporting of results. Choosing a file sets current_path, which the
 * other methods read, and then tells the listeners its page count. Operations run through
 * JobRunner in two parts: the work yields a closure, and that closure updates the interface.
 * Checks and dialogs report refusal through a false or an empty string after having told the user
 * what is needed, so callers simply return.
 */
#include "ferolin/ui/tool_context.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_operations.h"
#include "ferolin/operations/protection.h"
#include "ferolin/operations/recognition.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {
namespace {

constexpr const char* PDF_WILDCARD = "PDF-Dateien (*.pdf)|*.pdf";

}  // namespace

// Runs the operation as a job and shows its outcome. Dialogs and jobs are captured by reference
// and must outlive the job, and the two C strings are kept as pointers, so pass literals or text
// that lives as long. The status callback is copied.
void run_reported(JobRunner& jobs, Dialogs& dialogs, const StatusCallback& status_callback,
                  const char* failure_status, std::function<Success(Job& job)> operation, const char* failure_lead) {
    jobs.start(
        wxString(),
        [operation = std::move(operation), &dialogs, &jobs, status_callback](Job& job) -> JobRunner::Finish {
            // An exception thrown here leaves no closure to return, so no success message can
            // follow.
            Success success = operation(job);
            return [success = std::move(success), &dialogs, &jobs, status_callback] {
                // The box says it: the same words are not spoken twice.
                if (success.status == success.message)
                    jobs.show_status(success.status, false);
                else
                    status_callback(success.status);
                dialogs.show_message(success.message, to_wx("Erfolgreich"), wxOK | wxICON_INFORMATION);
            };
        },
        [&dialogs, status_callback, failure_status, failure_lead](const std::exception& error) {
            report_failure(dialogs, status_callback, failure_status, error, failure_lead);
        });
}

// Says the failure twice: the status gets "<failure status>: <reason>", the box only the reason,
// preceded by the lead on its own line if there is one.
void report_failure(Dialogs& dialogs, const StatusCallback& status_callback, const char* failure_status,
                    const std::exception& error, const char* failure_lead) {
    const wxString message = to_wx(failure_text(error));
    status_callback(to_wx(failure_status) + ": " + message);
    dialogs.show_message(failure_lead ? to_wx(failure_lead) + "\n" + message : message, to_wx("Fehler"),
                         wxOK | wxICON_ERROR);
}

ToolContext::ToolContext(wxNotebook* notebook_, StatusCallback status, Dialogs& dialogs_, JobRunner& jobs_)
    : notebook(notebook_), status_callback(std::move(status)), dialogs(dialogs_), jobs(jobs_) {}

// Sets the path first, since _read_source and _start_folder use it, and shows it at once; the page
// count follows when the file has been read. A cancelled dialog leaves the earlier source in
// place.
void ToolContext::on_choose_file(wxCommandEvent&) {
    const auto chosen = dialogs.choose_files({notebook, to_wx("PDF-Datei auswählen"), to_wx(PDF_WILDCARD), wxString(),
                                              wxFD_OPEN | wxFD_FILE_MUST_EXIST, _start_folder()});
    if (chosen.empty() || chosen.front().empty()) return;
    current_path = chosen.front();
    for (auto* field : path_displays) field->SetValue(current_path);
    const wxString chosen_status = format("Quelldatei ausgewählt: {0}", {file_name_of(current_path)});
    status_callback(chosen_status);
    // What the tabs show of the file, and the hint at scanned pages, come once it is read.
    _read_source(
        [this, chosen_status](const std::string& source) -> JobRunner::Finish {
            // Stays empty if the file cannot be read. The listeners are still called, with no page
            // count, so they do not go on showing the previous file's.
            std::optional<PdfInfo> info;
            try {
                info = get_pdf_info(source);
            } catch (const std::exception&) {
                // The tools say why when they are used.
            }
            return [this, chosen_status, info] {
                // The page count is a variant that need not hold a number; get_if then gives null,
                // and the listeners get nullopt as for an unreadable file.
                const int* pages = info ? std::get_if<int>(&info->pages) : nullptr;
                for (const auto& listener : source_listeners_)
                    listener(pages ? std::optional<int>(*pages) : std::nullopt);
                const std::string hint = info ? scanned_pages_hint(*info) : "";
                // Repeats the chosen file's name before the hint, because the new status replaces
                // the one set above.
                if (!hint.empty()) status_callback(chosen_status + ". " + to_wx(hint));
            };
        },
        [](const std::exception&) {});
}

// Listeners are added and never removed here, so whatever a listener captures must live as long as
// this context. It hears about later choices only, not about a file already chosen.
void ToolContext::follow_source(std::function<void(std::optional<int> pages)> listener) {
    source_listeners_.push_back(std::move(listener));
}

// Takes the path when called: the job goes on reading that file even if another one is chosen
// meanwhile. The read function does the slow part and returns what is to be done with the result.
void ToolContext::_read_source(std::function<JobRunner::Finish(const std::string& source)> read,
                               JobRunner::Failure on_failure) {
    jobs.start(format("Lese „{0}“ … Mit Escape abbrechen.", {file_name_of(current_path)}),
               [read = std::move(read), source = from_wx(current_path)](Job&) { return read(source); },
               std::move(on_failure), JobRunner::Announce::after_a_moment);
}

// Makes a handler that can run later, so title must outlive it, as a literal does, and field must
// still exist by then. A null field means no focus change.
JobRunner::Failure ToolContext::_input_failure(const char* title, wxWindow* field) {
    return [this, title, field](const std::exception& error) {
        dialogs.show_message(to_wx(failure_text(error)), to_wx(title), wxOK | wxICON_ERROR);
        // A disabled control cannot take the focus, so it is left where it is.
        if (field && field->IsEnabled()) field->SetFocus();
    };
}

// The folder of the source, so dialogs open beside it: "/docs/a.pdf" gives "/docs". Before a first
// choice the result is empty and the context names no folder.
wxString ToolContext::_start_folder() const {
    return current_path.empty() ? wxString() : wxPathOnly(current_path);
}

bool ToolContext::_require_source() {
    if (!current_path.empty()) return true;
    dialogs.show_message(to_wx("Bitte oben zuerst eine PDF-Quelldatei auswählen."), to_wx("Hinweis"),
                         wxOK | wxICON_INFORMATION);
    // Where the user must go next: the tab's own "PDF auswählen…".
    wxWindow* page = notebook->GetCurrentPage();
    // Each tab has its own button for choosing a file; the test for a descendant finds the one on
    // the visible page.
    for (wxButton* choose : choose_buttons)
        if (page && page->IsDescendant(choose)) choose->SetFocus();
    return false;
}

// Goes through the whole list instead of stopping at the first gap, so that one message covers all
// missing components.
bool ToolContext::_require_components(const std::vector<Component>& components) {
    std::vector<wxString> missing;
    bool built_in = true;
    for (const auto& component : components) {
        if (component.available) continue;
        missing.push_back(to_wx(component.name));
        // Remains true only if every missing component is built in: one that is not makes the
        // advice to install something pointless.
        built_in = built_in && component.built_in;
    }
    if (missing.empty()) return true;
    dialogs.show_message(_missing_package_text(missing, built_in), to_wx("Paket fehlt"), wxOK | wxICON_ERROR);
    return false;
}

void ToolContext::_hint(const char* text, wxWindow* field) {
    dialogs.show_message(to_wx(text), to_wx("Hinweis"), wxOK | wxICON_INFORMATION);
    if (field && field->IsEnabled()) field->SetFocus();
}

// Runs the step at once and turns an exception into a message and a false, so steps signal bad
// input simply by throwing. Since nothing is stored, they may capture the caller's locals by
// reference.
bool ToolContext::_check_input(const char* title, const std::function<void()>& step, wxWindow* field) {
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        _input_failure(title, field)(error);
        return false;
    }
}

wxString ToolContext::_ask_save_path(const wxString& message, const wxString& default_name) {
    return _ask_output_file(message, PDF_WILDCARD, ".pdf", default_name);
}

wxString ToolContext::_ask_output_file(const wxString& message, const char* wildcard, const char* extension,
                                       const wxString& default_name) {
    return ask_output_path(dialogs,
                           {notebook, message, to_wx(wildcard), default_name, wxFD_SAVE,
                            _start_folder()},
                           to_wx(extension));
}

// Returns an empty string both when no folder is chosen and when the user declines to replace
// files, so callers need one test only. It counts against current_path, so a source must be chosen
// beforehand.
wxString ToolContext::_ask_page_folder(const char* message, const char* extension, const char* kind) {
    const wxString folder = dialogs.choose_folder(notebook, to_wx(message), _start_folder());
    if (folder.empty()) return folder;
    // Remains 0 if counting throws, and then no question is asked.
    int existing = 0;
    try {
        existing = count_existing_page_files(from_wx(current_path), from_wx(folder), extension);
    } catch (const std::exception&) {
        // An unreadable source is reported by the operation itself.
    }
    if (existing > 0 && !confirm_replace(dialogs, format("Im Ordner „{0}“ gibt es bereits {1} Datei(en) mit den Namen "
                                                         "der {2}. Möchten Sie sie ersetzen?",
                                                         {folder, wxString::Format("%d", existing), to_wx(kind)})))
        return wxString();
    return folder;
}

void ToolContext::_report(const char* failure_status, std::function<Success(Job& job)> operation) {
    run_reported(jobs, dialogs, status_callback, failure_status, std::move(operation));
}

void ToolContext::_report_failure(const char* failure_status, const std::exception& error) {
    report_failure(dialogs, status_callback, failure_status, error);
}

// Chooses the wording by two questions: one component or more, and built in or not. The plural
// text has two places for names, so it is written for two components.
wxString ToolContext::_missing_package_text(const std::vector<wxString>& components, bool built_in) {
    const bool one = components.size() == 1;
    const char* need = one ? "Diese Funktion benötigt das zusätzliche Paket '{0}'. "
                           : "Diese Funktion benötigt die zusätzlichen Pakete '{0}' und '{1}'. ";
    // Installing cannot help a build made without the component.
    const char* remedy = built_in ? (one ? "Bitte installieren Sie es und starten Sie das Programm anschließend neu."
                                         : "Bitte installieren Sie sie und starten Sie das Programm anschließend neu.")
                                  : (one ? "Diese Ausgabe von Ferolin wurde ohne dieses Paket erstellt; die Funktion "
                                           "steht darin nicht zur Verfügung."
                                         : "Diese Ausgabe von Ferolin wurde ohne diese Pakete erstellt; die Funktion "
                                           "steht darin nicht zur Verfügung.");
    // The texts are joined before formatting; the names fill the places in the order in which they
    // were found missing.
    return format((std::string(need) + remedy).c_str(), components);
}

}  // namespace ferolin::ui
