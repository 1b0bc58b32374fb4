// Runs one operation at a time beside the window: the window keeps answering the keyboard and
// the screen reader while the operation works on a thread of its own, tells how far it has
// come, and can be cancelled.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include <wx/event.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "ferolin/base/job.h"

namespace ferolin::ui {

// Where a job shows itself: the main window's status bar, with a gauge and a cancel button.
class JobView {
public:
    virtual ~JobView() = default;
    // Shows `text` as the status, and speaks it when `speak` is set.
    virtual void show_status(const wxString& text, bool speak) = 0;
    // Shows the gauge and the cancel button while a job runs; hides them after.
    virtual void show_running(bool running) = 0;
    virtual void show_progress(int done, int total) = 0;
};

class JobRunner : public wxEvtHandler {
public:
    // What the window does with the result, on the window's thread.
    using Finish = std::function<void()>;
    // The operation, on the worker thread: it must not touch any window, and reads only what
    // it was given.
    using Work = std::function<Finish(Job& job)>;
    // Reports a failure, on the window's thread.
    using Failure = std::function<void(const std::exception& error)>;

    explicit JobRunner(JobView& view);
    ~JobRunner() override;
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    bool busy() const { return running_; }
    // While a job runs, says "Bitte warten, bis „…“ abgeschlossen ist." and returns true.
    bool refuse_while_busy();
    // The action that is about to start a job: named in refusals, and where the focus returns
    // when the job is cancelled.
    void set_origin(wxWindow* action, const wxString& task);
    // When a job says that it has started: at once, or only when it takes a moment (a short
    // read of the source, which would otherwise be spoken before every dialog).
    enum class Announce { at_once, after_a_moment };
    // Speaks `start_text` (or that the origin's task runs and Escape cancels it), then runs
    // `work` on the worker thread. Its Finish, or `on_failure`, runs when it is done; a
    // cancelled job says "Abgebrochen. Es wurde nichts gespeichert.". While a job runs, another
    // is refused as refuse_while_busy() does.
    void start(const wxString& start_text, Work work, Failure on_failure, Announce announce = Announce::at_once);
    // Shows `text` as the status, spoken or not, as a job does.
    void show_status(const wxString& text, bool speak) { view_.show_status(text, speak); }
    // Asks the job to stop at its next page and says at once "Breche ab …".
    void cancel();
    // Cancels and waits until the worker has stopped; its result is dropped (the window closes).
    void stop();

private:
    class Tracker;
    using Clock = std::chrono::steady_clock;

    void _show_progress(const wxString& text, int done, int total);
    void _finished(std::exception_ptr error, const Finish& finish);
    void _end();

    JobView& view_;
    wxWindow* origin_ = nullptr;
    wxString task_;
    Failure on_failure_;
    std::unique_ptr<Tracker> tracker_;
    std::thread worker_;
    bool running_ = false;
    Clock::time_point last_spoken_;
    wxTimer announcement_{this};
    wxString pending_announcement_;
};

}  // namespace ferolin::ui
