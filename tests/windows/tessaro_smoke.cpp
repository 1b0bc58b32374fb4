// Tessaro's window on Windows: run under Wine by scripts/test-windows.sh.
// tessaro-smoke PHOTO OUT.png: opens Tessaro's main window with scripted dialogs, reads every
// named control's name back through MSAA (what NVDA and JAWS ask), opens PHOTO and saves the
// signature as OUT.png, as the user does with Ctrl+O and Ctrl+S. Prints what it checked and
// ends with 0 when everything held; the script checks OUT.png.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <wx/app.h>

#include "tessaro/mainframe.h"
#include "windows/msaa.h"

namespace {

using smoke::check;
using smoke::msaa_name;

wxString u8(const char* text) {
    return wxString::FromUTF8(text);
}

// The file dialogs answer with the given paths in turn; nothing else is asked here.
class ScriptedDialogs : public tessaro::Dialogs {
public:
    std::vector<wxString> files;
    std::vector<wxString> messages;

    wxString choose_file(wxWindow*, const wxString&, const wxString&, long) override {
        if (files.empty()) return {};
        const wxString answer = files.front();
        files.erase(files.begin());
        return answer;
    }
    void show_message(const wxString& text, const wxString&, long) override { messages.push_back(text); }
    bool ask_yes_no(const wxString& text, const wxString&) override {
        messages.push_back(text);
        return false;
    }
    std::optional<int> ask_rotation(wxWindow*, const std::vector<wxString>&) override { return std::nullopt; }
};

// The log's last line, from its whole text (the native control counts wrapped lines).
wxString last_log_line(const tessaro::MainFrame& frame) {
    wxString text = frame.log_ctrl->GetValue();
    text.Replace("\r", "");
    text.Trim();
    return text.AfterLast('\n');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Aufruf: tessaro-smoke FOTO AUSGABE.png\n");
        return 2;
    }
    if (!tessaro::start_image_library(argv[0])) return 1;
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) return 1;
    {
        auto dialogs = std::make_shared<ScriptedDialogs>();
        auto* frame = new tessaro::MainFrame(dialogs);
        frame->Show();
        wxTheApp->SetTopWindow(frame);

        // A button is named by its label, natively; the log by the name Tessaro gives it.
        const std::pair<wxWindow*, wxString> named[] = {
            {frame->open_button, frame->open_button->GetLabelText()},
            {frame->save_button, frame->save_button->GetLabelText()},
            {frame->log_ctrl, u8("Protokoll")},
        };
        for (const auto& [control, name] : named) {
            const wxString heard = msaa_name(control);
            check(heard == name, u8("MSAA-Name „") + heard + u8("“"));
        }

        // wx's own arguments: main's are in the ANSI code page, which has no room for most names.
        dialogs->files.push_back(wxTheApp->argv[1]);
        wxCommandEvent open(wxEVT_MENU, wxID_OPEN);  // Ctrl+O
        frame->ProcessWindowEvent(open);
        for (int turn = 0; frame->opening() && turn < 60000; ++turn) {
            wxTheApp->ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        check(last_log_line(*frame) == u8("Signatur erkannt."), u8("Öffnen: ") + last_log_line(*frame));

        dialogs->files.push_back(wxTheApp->argv[2]);
        wxCommandEvent save(wxEVT_MENU, wxID_SAVE);  // Ctrl+S
        frame->ProcessWindowEvent(save);
        check(last_log_line(*frame).StartsWith(u8("PNG gespeichert unter ")), u8("Speichern: ") + last_log_line(*frame));
        for (const wxString& message : dialogs->messages) check(false, u8("Meldung: ") + message);
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    wxEntryCleanup();
    return smoke::failures == 0 ? 0 : 1;
}
