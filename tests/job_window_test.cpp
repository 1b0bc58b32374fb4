// Long work beside the window: the window answers while an operation runs, tells how far it
// has come, refuses a second action with a sentence, and Escape stops the job with nothing
// written.
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/utils.h>

#include "ferolin/base/capabilities.h"
#include "ferolin/operations/tools.h"
#include "ferolin/ui/stamping_tabs.h"
#include "support/window_fixture.h"

namespace ferolin::test_support {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Every status the window shows, in order: looked at before each event is handled, so that
// none goes unseen however quickly the job's reports follow each other.
class StatusRecorder : public wxEventFilter {
public:
    explicit StatusRecorder(const wxStatusBar* bar) : bar_(bar) { wxEvtHandler::AddFilter(this); }
    ~StatusRecorder() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent&) override {
        record();
        return Event_Skip;
    }
    void record() {
        const wxString now = bar_->GetStatusText();
        if (seen.empty() || seen.back() != now) seen.push_back(now);
    }
    std::vector<wxString> seen;

private:
    const wxStatusBar* bar_;
};

class JobWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (!capabilities().mupdf) GTEST_SKIP() << "compression counts pages with MuPDF";
        // Enough pages that compressing takes a while, with something to gain.
        write_test_pdf(dir / "lang.pdf", {.pages = 1500, .extra_content = std::string(200, ' ')});
        choose_source("lang.pdf");
        frame->notebook->SetSelection(tab_index("compress"));
    }

    int tab_index(const char* key) const {
        for (std::size_t i = 0; i < frame->notebook->GetPageCount(); ++i)
            if (frame->notebook->GetPageText(i) == ui::to_wx(tab_name(tool(key)))) return static_cast<int>(i);
        return -1;
    }

    // Presses the compress button as a user does: the handler returns while the job runs.
    void start_compressing() {
        dialogs->file_answers.push_back({path("klein.pdf")});
        wxButton* button = tools->compression.compress_button;
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }

    // Lets the window run until the status shows `text`, recording every status shown.
    bool run_until_status(const wxString& beginning, std::chrono::milliseconds limit = 60s) {
        StatusRecorder recorder(frame->status_bar);
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            recorder.record();
            if (status().StartsWith(beginning)) break;
            wxTheApp->ProcessPendingEvents();
            wxYield();
            std::this_thread::sleep_for(1ms);
        }
        seen = recorder.seen;
        return status().StartsWith(beginning);
    }

    void press_key(int key, int modifiers = wxMOD_NONE) {
        wxKeyEvent press(wxEVT_CHAR_HOOK);
        press.m_keyCode = key;
        press.m_controlDown = modifiers & wxMOD_CONTROL;
        press.SetEventObject(frame);
        frame->ProcessWindowEvent(press);
    }

    std::vector<wxString> seen;
};

TEST_F(JobWindowTest, TheWindowAnswersWhileTheJobRunsAndReportsStartProgressResult) {
    start_compressing();
    ASSERT_TRUE(frame->jobs().busy()) << "the handler returned before the work was done";
    EXPECT_TRUE(frame->job_bar->IsShown());
    EXPECT_EQ(status(), ui::to_wx("„PDF-Datei komprimieren und speichern“ läuft … Mit Escape abbrechen."));

    // A key pressed meanwhile is handled: Ctrl+Tab goes to the next tab at once.
    const int before = frame->notebook->GetSelection();
    press_key(WXK_TAB, wxMOD_CONTROL);
    EXPECT_EQ(frame->notebook->GetSelection(), before + 1);

    ASSERT_TRUE(run_until_status(ui::to_wx("Erfolg")));
    ASSERT_TRUE(wait_for_job(frame->jobs()));
    EXPECT_FALSE(frame->job_bar->IsShown());
    // Start, then at least one page, then the result, and nothing after it.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(seen[0].StartsWith(ui::to_wx("„PDF-Datei komprimieren")));
    EXPECT_TRUE(seen[1].StartsWith(ui::to_wx("Komprimiere Seite "))) << seen[1];
    EXPECT_TRUE(seen.back().StartsWith(ui::to_wx("Erfolg"))) << seen.back();
    for (std::size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_TRUE(seen[i].EndsWith(ui::to_wx(" von 1500 …")) || seen[i].StartsWith(ui::to_wx("Schreibe die Datei … ")))
            << seen[i];
    EXPECT_TRUE(fs::exists(dir / "klein.pdf"));
    EXPECT_EQ(dialogs->messages.back().title, "Erfolgreich");
}

TEST_F(JobWindowTest, EscapeCancelsAndNothingIsWritten) {
    start_compressing();
    press_key(WXK_ESCAPE);
    EXPECT_EQ(status(), ui::to_wx("Breche ab …")) << "said at once, before the job has stopped";
    ASSERT_TRUE(wait_for_job(frame->jobs()));
    EXPECT_EQ(status(), ui::to_wx("Abgebrochen. Es wurde nichts gespeichert."));
    EXPECT_EQ(dir.file_names(), std::vector<std::string>{"lang.pdf"}) << "no output, no temporary file";
    EXPECT_TRUE(dialogs->messages.empty()) << "a cancel the user asked for needs no box";
    EXPECT_TRUE(focused(tools->compression.compress_button));
}

TEST_F(JobWindowTest, TheCancelButtonStopsTheJobToo) {
    start_compressing();
    click(frame->cancel_button);
    ASSERT_TRUE(wait_for_job(frame->jobs()));
    EXPECT_EQ(status(), ui::to_wx("Abgebrochen. Es wurde nichts gespeichert."));
    EXPECT_FALSE(fs::exists(dir / "klein.pdf"));
}

TEST_F(JobWindowTest, ASecondActionWaitsItsTurnWithASentence) {
    start_compressing();
    const std::size_t asked = dialogs->file_requests.size();
    tools->stamping.watermark_text_field->SetValue("Entwurf");
    wxButton* other = tools->stamping.watermark_button;
    wxCommandEvent event(wxEVT_BUTTON, other->GetId());
    event.SetEventObject(other);
    other->ProcessWindowEvent(event);
    EXPECT_EQ(status(), ui::to_wx("Bitte warten, bis „PDF-Datei komprimieren und speichern“ abgeschlossen ist."));
    EXPECT_EQ(dialogs->file_requests.size(), asked) << "refused before any dialog";

    // The runner itself refuses a second job, whoever starts it: its work never runs.
    bool second_ran = false;
    frame->jobs().start("", [&](Job&) {
        second_ran = true;
        return ui::JobRunner::Finish([] {});
    }, [](const std::exception&) {});
    EXPECT_EQ(status(), ui::to_wx("Bitte warten, bis „PDF-Datei komprimieren und speichern“ abgeschlossen ist."));
    frame->jobs().cancel();
    ASSERT_TRUE(wait_for_job(frame->jobs()));
    EXPECT_FALSE(second_ran);
}

// Choosing a source, showing its information and counting its pages read the file beside the
// window: the handler returns at once, and what was read arrives when the job ends.
TEST_F(JobWindowTest, ReadingTheSourceNeverHoldsTheWindow) {
    dialogs->file_answers.push_back({path("lang.pdf")});
    wxCommandEvent event;
    tools->on_choose_file(event);
    EXPECT_TRUE(frame->jobs().busy()) << "read beside the window";
    EXPECT_EQ(status(), ui::to_wx("Quelldatei ausgewählt: lang.pdf"));
    ASSERT_TRUE(wait_for_job(frame->jobs()));
    EXPECT_EQ(tools->pages.extract_end->GetMax(), 1500) << "the extract range follows the pages read";

    wxButton* info = tools->info.info_button;
    wxCommandEvent press(wxEVT_BUTTON, info->GetId());
    press.SetEventObject(info);
    info->ProcessWindowEvent(press);
    EXPECT_TRUE(frame->jobs().busy());
    ASSERT_TRUE(wait_for_job(frame->jobs()));
    EXPECT_TRUE(tools->info.info_display->GetValue().Contains("Seitenzahl: 1500"));
    EXPECT_EQ(status(), ui::to_wx("Informationen angezeigt."));
}

TEST_F(JobWindowTest, ClosingDuringAJobAsksAndNeinKeepsWorking) {
    start_compressing();
    dialogs->message_answers.push_back(wxNO);
    frame->Close();
    EXPECT_EQ(dialogs->messages.back().text, ui::to_wx("Eine Aufgabe läuft noch. Abbrechen und beenden?"));
    EXPECT_TRUE(dialogs->messages.back().style & wxNO_DEFAULT);
    EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(frame));
    EXPECT_TRUE(frame->jobs().busy());

    dialogs->message_answers.push_back(wxYES);
    frame->Close();
    EXPECT_FALSE(frame->jobs().busy()) << "stopped before the window goes";
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(frame));
    EXPECT_EQ(dir.file_names(), std::vector<std::string>{"lang.pdf"});
}

}  // namespace
}  // namespace ferolin::test_support
