// Tessaro's window under Xvfb with scripted dialogs.
#include "tessaro/mainframe.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <vips/vips8>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// One box shown to the user. ScriptedDialogs files plain messages and yes/no questions alike as
// this type; a question carries the style wxYES_NO.
struct Message {
    wxString text, title;
    long style;
};

// Answers each dialog at once from queues the test has filled and records what was asked, so no
// handler blocks in a modal loop. Each question takes the answer at the front of its queue, so
// answers must be pushed in the order the questions will come and before the handler runs.
class ScriptedDialogs : public Dialogs {
public:
    std::vector<wxString> files;  // answers to the file dialogs, in order; none left = cancel
    // Needs one entry for each question, since there is no fallback for an empty queue as with the
    // other two. A queued nullopt stands for a cancelled rotation dialog.
    std::vector<std::optional<int>> rotations;
    std::vector<bool> yes_no_answers;  // none left = Nein
    // Messages and yes/no questions in the order they appeared, so its size is the number of boxes
    // the user would have seen.
    std::vector<Message> messages;
    int file_dialogs = 0, rotation_questions = 0;

    wxString choose_file(wxWindow*, const wxString&, const wxString&, long) override {
        // Counted before the empty check, so a cancelled dialog counts as shown too.
        ++file_dialogs;
        if (files.empty()) return {};
        const wxString answer = files.front();
        files.erase(files.begin());
        return answer;
    }
    void show_message(const wxString& text, const wxString& title, long style) override {
        messages.push_back({text, title, style});
    }
    bool ask_yes_no(const wxString& text, const wxString& title) override {
        // Recorded even when no answer is queued, so a test can check the wording of a question
        // that falls back to Nein.
        messages.push_back({text, title, wxYES_NO});
        if (yes_no_answers.empty()) return false;
        const bool answer = yes_no_answers.front();
        yes_no_answers.erase(yes_no_answers.begin());
        return answer;
    }
    std::optional<int> ask_rotation(wxWindow*, const std::vector<wxString>&) override {
        ++rotation_questions;
        const auto answer = rotations.front();
        rotations.erase(rotations.begin());
        return answer;
    }
};

// The literals are UTF-8; wxString's constructor from a plain char pointer would convert them by
// the current locale and could spoil umlauts and „ “.
wxString u8(const char* text) {
    return wxString::FromUTF8(text);
}

// A white sheet with one dark rectangle of the given size in its middle.
std::string write_scan(const fs::path& folder, const std::string& name, int ink_width, int ink_height) {
    // The ink spans are half-open around the centre of 400: a height of 61 gives rows 169 up to
    // but not including 230, which is exactly 61. A size of 0 leaves both loops empty and the
    // sheet blank.
    const int width = 400, height = 400;
    std::vector<std::uint8_t> pixels(width * height * 3, 255);
    for (int y = (height - ink_height) / 2; y < (height + ink_height) / 2; ++y)
        for (int x = (width - ink_width) / 2; x < (width + ink_width) / 2; ++x)
            std::fill_n(&pixels[(y * width + x) * 3], 3, 10);
    const std::string path = (folder / name).string();
    // The image refers to `pixels` without copying them, so the vector must live until pngsave has
    // pulled the data through.
    vips::VImage::new_from_memory(pixels.data(), pixels.size(), width, height, 3, VIPS_FORMAT_UCHAR)
        .pngsave(path.c_str());
    return path;
}

// Gives each test a fresh window, fresh dialog queues and an empty folder. No event loop runs
// here, so the tests call the handlers directly and pump pending events themselves.
class TessaroWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = fs::temp_directory_path() / ("tessaro-window-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        dialogs = std::make_shared<ScriptedDialogs>();
        frame = new MainFrame(dialogs);
    }
    void TearDown() override {
        // Destroy only schedules a top-level window for deletion; the idle pass carries it out, so
        // that no window reaches into the next test.
        frame->Destroy();
        wxTheApp->ProcessIdle();
        fs::remove_all(folder);
    }
    // Opens `path` as the user does and lets the window run until the scan is opened.
    void open(const std::string& path) {
        dialogs->files.push_back(wxString::FromUTF8(path));
        wxCommandEvent event;
        frame->on_open(event);
        // Without a running main loop, the end of the opening reaches the window only through
        // ProcessPendingEvents. With at least 1 ms a turn, 60000 turns give up after a minute or a
        // little more instead of hanging.
        for (int turn = 0; frame->opening() && turn < 60000; ++turn) {
            wxTheApp->ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_FALSE(frame->opening());
    }
    // Drops empty lines: the log text ends in a newline, after which the control counts one more,
    // empty line.
    std::vector<wxString> log_lines() const {
        std::vector<wxString> lines;
        for (int i = 0; i < frame->log_ctrl->GetNumberOfLines(); ++i) {
            if (!frame->log_ctrl->GetLineText(i).empty()) lines.push_back(frame->log_ctrl->GetLineText(i));
        }
        return lines;
    }

    fs::path folder;
    std::shared_ptr<ScriptedDialogs> dialogs;
    MainFrame* frame = nullptr;
};

TEST_F(TessaroWindowTest, StartStateAndSavingBeforeAnyResult) {
    EXPECT_EQ(frame->GetTitle(), u8("Tessaro 1.4"));
    EXPECT_EQ(frame->GetSize(), wxSize(550, 320));
    EXPECT_EQ(log_lines(), std::vector<wxString>{u8("Bereit.")});
    EXPECT_FALSE(frame->save_button->IsEnabled());
    EXPECT_EQ(frame->open_button->GetLabel(), u8("Bild öffnen... (Strg+O)"));
    EXPECT_EQ(frame->save_button->GetLabel(), u8("PNG speichern... (Strg+S)"));

    // The event goes to the window itself and so passes by the disabled button; the handler has to
    // refuse on its own while there is no result.
    wxCommandEvent save(wxEVT_MENU, wxID_SAVE);  // Ctrl+S
    frame->ProcessWindowEvent(save);
    EXPECT_EQ(dialogs->file_dialogs, 0);
    // The file queue is empty, so the scripted dialog answers as if cancelled.
    wxCommandEvent cancelled(wxEVT_MENU, wxID_OPEN);  // Ctrl+O, then cancel
    frame->ProcessWindowEvent(cancelled);
    EXPECT_EQ(dialogs->file_dialogs, 1);
    // Still just the "Bereit." of the start: neither the refused save nor the cancelled opening
    // writes a line.
    EXPECT_EQ(log_lines().size(), 1u);
}

TEST_F(TessaroWindowTest, WideAndSquareCropsAreNotQuestioned) {
    // The crop is the ink plus 10 pixels on every side.
    open(write_scan(folder, "quadrat.png", 60, 60));
    // The ink of 60 x 60 gives a crop of 80 x 80, so equal sides count as not upright; 100 x 30
    // below gives 120 x 50.
    EXPECT_EQ(dialogs->rotation_questions, 0);
    EXPECT_TRUE(frame->save_button->IsEnabled());
    EXPECT_EQ(log_lines().back(), u8("Signatur erkannt."));
    open(write_scan(folder, "breit.png", 100, 30));
    EXPECT_EQ(dialogs->rotation_questions, 0);
}

TEST_F(TessaroWindowTest, EachRotationAnswer) {
    // A quarter turn swaps the sides of the 80 x 81 crop to 81 x 80; a half turn, no turn and a
    // cancelled question leave them.
    const struct {
        std::optional<int> answer;
        const char* log_line;  // nullptr: no rotation line
        int width, height;
    } cases[] = {
        {0, "Um 90 Grad im Uhrzeigersinn gedreht.", 81, 80},
        {1, "Um 90 Grad gegen den Uhrzeigersinn gedreht.", 81, 80},
        {2, "Um 180 Grad gedreht.", 80, 81},
        {3, nullptr, 80, 81},
        {std::nullopt, "Drehen abgebrochen: Der Ausschnitt bleibt ungedreht.", 80, 81},
    };
    const std::string scan = write_scan(folder, "hoch.png", 60, 61);  // crop 80 x 81: one pixel taller
    for (const auto& c : cases) {
        dialogs->rotations.push_back(c.answer);
        // The same window serves all cases and its log keeps growing, so each round counts its
        // lines from here.
        const auto before = log_lines().size();
        open(scan);
        const auto lines = log_lines();
        // Three lines come each time: the opening, the request to wait and the success. A rotation
        // or its cancelling adds one between the last two.
        ASSERT_EQ(lines.size(), before + (c.log_line ? 4 : 3));
        EXPECT_TRUE(lines[before].StartsWith(u8("Öffne: ")));
        EXPECT_EQ(lines[before + 1], u8("Bitte warten …"));
        if (c.log_line) {
            EXPECT_EQ(lines[before + 2], u8(c.log_line));
        }
        EXPECT_EQ(lines.back(), u8("Signatur erkannt."));
        ASSERT_TRUE(frame->result_image);
        EXPECT_EQ(frame->result_image->width, c.width);
        EXPECT_EQ(frame->result_image->height, c.height);
    }
    EXPECT_EQ(dialogs->rotation_questions, 5);
}

TEST_F(TessaroWindowTest, NoSignatureAndNonImageFiles) {
    // Shown because the focus check at the end needs a window on screen.
    frame->Show();
    open(write_scan(folder, "leer.png", 0, 0));
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text, u8("Keine Signatur gefunden."));
    EXPECT_EQ(dialogs->messages[0].title, u8("Hinweis"));
    EXPECT_EQ(dialogs->messages[0].style, wxOK | wxICON_INFORMATION);
    EXPECT_EQ(log_lines().back(), u8("Keine Signatur erkannt."));
    EXPECT_FALSE(frame->save_button->IsEnabled());

    // Puts a result in place first; otherwise the checks after the failed opening could not tell a
    // dropped result from one that was never there.
    open(write_scan(folder, "gut.png", 60, 40));
    std::ofstream(folder / "text.txt") << "kein Bild";
    open((folder / "text.txt").string());
    // Two messages in all, so the good scan in between raised none.
    ASSERT_EQ(dialogs->messages.size(), 2u);
    EXPECT_EQ(dialogs->messages[1].title, u8("Fehler"));
    EXPECT_EQ(dialogs->messages[1].style, wxOK | wxICON_ERROR);
    EXPECT_FALSE(dialogs->messages[1].text.empty());
    EXPECT_TRUE(frame->log_ctrl->GetValue().EndsWith(dialogs->messages[1].text + "\n")) << "the same text in the log";
    EXPECT_FALSE(frame->save_button->IsEnabled());
    EXPECT_FALSE(frame->result_image) << "a failed opening drops the earlier result";
    EXPECT_TRUE(gtk_widget_is_focus(frame->open_button->GetHandle())) << "the next step is opening another file";
}

// Opening runs beside the window: the handler returns at once, and what is pressed meanwhile
// is answered with "Bitte warten …", until the result comes.
TEST_F(TessaroWindowTest, OpeningRunsBesideTheWindow) {
    frame->Show();
    dialogs->files.push_back(wxString::FromUTF8(write_scan(folder, "gut.png", 60, 40)));
    wxCommandEvent event;
    // Called directly, since the open() helper would wait until the job is over.
    frame->on_open(event);
    ASSERT_TRUE(frame->opening());
    frame->on_save(event);
    // This file is never written. The name only has to stay in the queue, which shows that the
    // second on_open asked for no file.
    dialogs->files.push_back(wxString::FromUTF8((folder / "andere.png").string()));
    frame->on_open(event);
    EXPECT_EQ(dialogs->files.size(), 1u) << "refused before any dialog";
    // Taken after both refused presses, so the later comparison covers the time until the result
    // arrives.
    const std::size_t asked = dialogs->messages.size();
    EXPECT_EQ(log_lines().back(), u8("Bitte warten …"));
    while (frame->opening()) {
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(dialogs->messages.size(), asked) << "no dialog while opening";
    EXPECT_EQ(log_lines().back(), u8("Signatur erkannt."));
    EXPECT_TRUE(frame->save_button->IsEnabled());
}

TEST_F(TessaroWindowTest, SaveWritesThePngAndReturnsTheFocus) {
    frame->Show();
    open(write_scan(folder, "gut.png", 60, 40));
    wxCommandEvent event;
    const auto lines_before = log_lines().size();
    // No answer is queued yet; a cancelled save must leave the log as it was.
    frame->on_save(event);  // save dialog cancelled
    EXPECT_EQ(log_lines().size(), lines_before);
    const std::string target = (folder / "unterschrift").string();
    dialogs->files.push_back(wxString::FromUTF8(target));
    frame->on_save(event);
    EXPECT_EQ(log_lines().back(), u8("PNG gespeichert unter ") + wxString::FromUTF8(target) + ".png.");
    EXPECT_TRUE(fs::exists(target + ".png")) << "completed, so that Ferolin's image dialog lists it";
    EXPECT_TRUE(frame->save_button->IsEnabled());
    // Lets anything the handler has put off run before the focus is read.
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(wxWindow::FindFocus(), frame->open_button);
}

TEST_F(TessaroWindowTest, AnExistingPngIsReplacedOnlyAfterYes) {
    open(write_scan(folder, "gut.png", 60, 40));
    const std::string target = (folder / "alt").string();
    // The three bytes "alt" mark the old file: as long as they are read back, nothing was
    // replaced.
    std::ofstream(target + ".png") << "alt";
    wxCommandEvent event;
    // Typed with or without the extension, one question with "Nein" as its default.
    for (const auto& [typed, yes] : {std::pair(target, false), std::pair(target + ".png", false), std::pair(target, true)}) {
        dialogs->files.push_back(wxString::FromUTF8(typed));
        dialogs->yes_no_answers.push_back(yes);
        // Starts the count afresh, so that exactly one question per save is proved, whichever way
        // the name was typed.
        dialogs->messages.clear();
        frame->on_save(event);
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0].text, u8("Die Datei „alt.png“ existiert bereits. Möchten Sie sie ersetzen?"));
        std::ifstream written(target + ".png", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(written)), {});
        // Holds in both directions: Nein keeps the bytes, yes must change them. The yes round
        // comes last because it destroys the marker the other rounds look for.
        EXPECT_EQ(bytes == "alt", !yes);
    }
}

TEST(RotationDialogTest, FocusOnTheListAndDoubleClickConfirms) {
    auto* parent = new wxFrame(nullptr, wxID_ANY, "parent");
    std::vector<wxString> choices = {u8("90 Grad im Uhrzeigersinn (Blatt lag mit dem Kopf nach links)"),
                                     u8("90 Grad gegen den Uhrzeigersinn (Blatt lag mit dem Kopf nach rechts)"),
                                     u8("180 Grad"), u8("Nicht drehen")};
    {
        RotationDialog dialog(parent, choices);
        EXPECT_EQ(dialog.GetTitle(), u8("Ausschnitt drehen"));
        EXPECT_EQ(dialog.GetSelection(), 0);
        EXPECT_EQ(dialog.listbox->GetCount(), 4u);
        // Queued before ShowModal and run by its modal loop. Called directly, it would act before
        // the dialog is up; placed after ShowModal, it would never be reached.
        dialog.CallAfter([&dialog] {
            EXPECT_EQ(wxWindow::FindFocus(), dialog.listbox);
            dialog.listbox->SetSelection(2);
            // SetSelection sends no event, so the double click is built by hand with the source,
            // id and row a real one would carry.
            wxCommandEvent double_click(wxEVT_LISTBOX_DCLICK, dialog.listbox->GetId());
            double_click.SetEventObject(dialog.listbox);
            double_click.SetInt(2);
            dialog.listbox->ProcessWindowEvent(double_click);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(dialog.GetSelection(), 2);
    }
    {
        RotationDialog dialog(parent, choices);
        dialog.CallAfter([&dialog] {
            // A char hook event travels from the focused control up to the dialog, so sending it
            // to the list takes the way of a real Escape key.
            wxKeyEvent escape(wxEVT_CHAR_HOOK);
            escape.m_keyCode = WXK_ESCAPE;
            escape.SetEventObject(dialog.listbox);
            dialog.listbox->ProcessWindowEvent(escape);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    }
    // Both dialogs have left their scopes by now; they must be gone before their parent is.
    parent->Destroy();
}

}  // namespace
}  // namespace tessaro

// InitGoogleTest comes first and takes its own flags out of argv before wxWidgets reads the rest.
// The app object must be set before wxEntryStart, which then initialises that one. No main loop is
// started: RUN_ALL_TESTS takes its place, and the toolkit is shut down after the last test.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!tessaro::start_image_library(argv[0])) return 1;
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) return 1;
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
