#include "ferolin/ui/job_runner.h"

#include <mutex>
#include <string>

#include "ferolin/base/failures.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {
namespace {

// The window hears of progress at most this often; the screen reader speaks it more rarely
// still, and never in a job shorter than that.
constexpr auto SHOWN_EVERY = std::chrono::milliseconds(150);
constexpr auto SPOKEN_EVERY = std::chrono::seconds(5);

}  // namespace

// The job as the operation sees it, on the worker thread: progress goes to the window as
// events, the cancel request comes from the window through an atomic flag.
class JobRunner::Tracker : public Job {
public:
    explicit Tracker(JobRunner& runner) : runner_(runner) {}

    void progress(const char* activity, int done, int total, Unit unit) override {
        page_ = {activity, done, total, unit};
        show(progress_text(activity, done, total, unit), done < total);
    }
    void page_progress(int percent) override {
        if (page_.activity && page_.unit == Unit::pages)
            show(progress_text(page_.activity, page_.done, page_.total, page_.unit, percent), true);
    }
    bool cancelled() const override { return cancel_requested.load(std::memory_order_relaxed); }

    std::atomic<bool> cancel_requested{false};

private:
    // Shows `text` unless the last report came only a moment ago and `may_wait`.
    void show(const std::string& text, bool may_wait) {
        const auto now = Clock::now();
        if (may_wait && now - last_shown_ < SHOWN_EVERY) return;
        last_shown_ = now;
        runner_.CallAfter([runner = &runner_, text = to_wx(text), done = page_.done, total = page_.total] {
            runner->_show_progress(text, done, total);
        });
    }

    JobRunner& runner_;
    Clock::time_point last_shown_{};
    struct {
        const char* activity = nullptr;
        int done = 0, total = 0;
        Unit unit = Unit::pages;
    } page_;  // the last report
};

// A start said only after this long: reads shorter than that go unsaid.
constexpr int ANNOUNCED_AFTER_MS = 1000;

JobRunner::JobRunner(JobView& view) : view_(view) {
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (running_) view_.show_status(pending_announcement_, true);
    });
}

JobRunner::~JobRunner() {
    stop();
}

bool JobRunner::refuse_while_busy() {
    if (!running_) return false;
    view_.show_status(format("Bitte warten, bis „{0}“ abgeschlossen ist.", {task_}), true);
    return true;
}

void JobRunner::set_origin(wxWindow* action, const wxString& task) {
    origin_ = action;
    task_ = task;
}

void JobRunner::start(const wxString& start_text, Work work, Failure on_failure, Announce announce) {
    // One worker at a time: a second would replace the running thread and what it uses.
    if (refuse_while_busy() || worker_.joinable()) return;
    on_failure_ = std::move(on_failure);
    tracker_ = std::make_unique<Tracker>(*this);
    running_ = true;
    last_spoken_ = Clock::now();
    view_.show_running(true);
    const wxString said = start_text.empty() ? format("„{0}“ läuft … Mit Escape abbrechen.", {task_}) : start_text;
    if (announce == Announce::at_once) {
        view_.show_status(said, true);
    } else {
        pending_announcement_ = said;
        announcement_.StartOnce(ANNOUNCED_AFTER_MS);
    }
    worker_ = std::thread([this, work = std::move(work), job = tracker_.get()] {
        Finish finish;
        std::exception_ptr error;
        try {
            finish = work(*job);
        } catch (...) {
            error = std::current_exception();
        }
        CallAfter([this, error, finish] { _finished(error, finish); });
    });
}

void JobRunner::cancel() {
    if (!running_ || tracker_->cancel_requested.exchange(true)) return;
    // Stopping can take a moment (files already written go again): the user hears at once
    // that the key was heard, then the result.
    announcement_.Stop();
    view_.show_status(to_wx("Breche ab …"), true);
}

void JobRunner::stop() {
    cancel();
    if (worker_.joinable()) worker_.join();
    if (running_) _end();
}

void JobRunner::_show_progress(const wxString& text, int done, int total) {
    if (!running_ || tracker_->cancel_requested) return;
    const auto now = Clock::now();
    // The last page's report comes just before the result, which is spoken instead.
    const bool speak = done < total && now - last_spoken_ >= SPOKEN_EVERY;
    if (speak) last_spoken_ = now;
    view_.show_status(text, speak);
    view_.show_progress(done, total);
}

void JobRunner::_finished(std::exception_ptr error, const Finish& finish) {
    if (!running_) return;  // stopped: the window is closing
    worker_.join();
    _end();
    try {
        if (error) std::rethrow_exception(error);
        finish();
    } catch (const CancelledError& cancelled) {
        view_.show_status(to_wx(failure_text(cancelled)), true);
        if (origin_ && origin_->IsEnabled()) origin_->SetFocus();
    } catch (const std::exception& failure) {
        on_failure_(failure);
    }
}

void JobRunner::_end() {
    announcement_.Stop();
    running_ = false;
    view_.show_running(false);
}

}  // namespace ferolin::ui
