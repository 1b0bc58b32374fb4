/*
 * Drives one scan through the window, from choosing a file to saving its cropped signature as a
 * PNG. `on_open` hands the chosen path to a worker thread, which runs the processor and posts its
 * result or its exception back with `CallAfter`. `_opened` then takes over on the window's thread:
 * it joins the worker, offers a rotation for a tall crop and enables saving. `opening_` turns away
 * opening and saving in between, and `result_image` carries the crop from `_opened` to `on_save`.
 * Questions and messages go through `dialogs_`, so another implementation can answer them without
 * wx dialogs.
 */
#include "tessaro/mainframe.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace tessaro {
namespace {

// German texts are UTF-8 in the source; they never pass through the C locale.
wxString u8(const char* text) {
    return wxString::FromUTF8(text);
}
std::string to_utf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

struct Rotation {
    const char* choice;
    Image (*turn)(const Image&);
    const char* log_line;
};

// The dialog returns a position in this table, and `_check_orientation` uses it as the index. The
// three turning entries must therefore stay at 0 to 2, ahead of the one with null pointers.
const Rotation ROTATIONS[] = {
    {"90 Grad im Uhrzeigersinn (Blatt lag mit dem Kopf nach links)", rotate_clockwise,
     "Um 90 Grad im Uhrzeigersinn gedreht."},
    {"90 Grad gegen den Uhrzeigersinn (Blatt lag mit dem Kopf nach rechts)", rotate_counter_clockwise,
     "Um 90 Grad gegen den Uhrzeigersinn gedreht."},
    {"180 Grad", rotate_half_turn, "Um 180 Grad gedreht."},
    {"Nicht drehen", nullptr, nullptr},
};

}  // namespace

wxString WxDialogs::choose_file(wxWindow* parent, const wxString& message, const wxString& wildcard, long style) {
    wxFileDialog dialog(parent, message, wxEmptyString, wxEmptyString, wildcard, style);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

void WxDialogs::show_message(const wxString& text, const wxString& title, long style) {
    show_message_box(text, title, style);
}

bool WxDialogs::ask_yes_no(const wxString& text, const wxString& title) {
    return show_message_box(text, title, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) == wxYES;
}

// No value means the dialog was cancelled, which differs from choosing the entry that leaves the
// crop unturned.
std::optional<int> WxDialogs::ask_rotation(wxWindow* parent, const std::vector<wxString>& choices) {
    RotationDialog dialog(parent, choices);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetSelection();
}

RotationDialog::RotationDialog(wxWindow* parent, const std::vector<wxString>& choices)
    : wxDialog(parent, wxID_ANY, u8("Ausschnitt drehen")) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* question = new wxStaticText(this, wxID_ANY,
                                      u8("Der Ausschnitt ist höher als breit. Vermutlich lag das Blatt quer. Wie soll "
                                         "das Ergebnis gedreht werden?"));
    sizer->Add(question, 0, wxALL, 12);
    wxArrayString items;
    for (const auto& choice : choices) items.Add(choice);
    listbox = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, items);
    // Every choice shows whole at the user's font: a list box offers room for three otherwise.
    constexpr int ROW_PADDING = 12;
    // Four choices at a character height of 16 ask for 4 x (16 + 12) = 112 pixels of height; -1
    // leaves the width open.
    listbox->SetMinClientSize(wxSize(-1, static_cast<int>(choices.size()) * (listbox->GetCharHeight() + ROW_PADDING)));
    // With an entry selected from the start, OK returns a valid index even if the user moves
    // nothing. An empty list has no entry 0 to select.
    if (!choices.empty()) listbox->SetSelection(0);
    // The question wraps to the width of the choices, within the screen.
    const int screen_width = wxDisplay(parent ? static_cast<const wxWindow*>(parent) : this).GetClientArea().width;
    question->Wrap(std::min(listbox->GetBestSize().x, screen_width - 48));
    listbox->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    // The question names the list, so that the screen reader reads it with the first choice.
    make_dialog_for_screen_reader(this);
    name_for_screen_reader(this, u8("Ausschnitt drehen"));
    label_for_screen_reader(question, listbox);
    sizer->Add(listbox, 1, wxLEFT | wxRIGHT | wxEXPAND, 12);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, u8("&OK"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, u8("&Abbrechen")), 0);
    sizer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 12);
    SetSizerAndFit(sizer);
    CentreOnParent();
    listbox->SetFocus();
}

MainFrame::MainFrame(std::shared_ptr<Dialogs> dialogs)
    : wxFrame(nullptr, wxID_ANY, u8("Tessaro 1.4"), wxDefaultPosition, wxSize(550, 320)),
      dialogs_(std::move(dialogs)),
      announcer_(this) {
    _create_gui();
    _create_accelerators();
    Centre();
    open_button->SetFocus();
}

// Waits until the running processing has ended, however long it takes; destroying a thread that is
// still joinable would also terminate the program.
MainFrame::~MainFrame() {
    // Its result would go to this window.
    if (opener_.joinable()) opener_.join();
}

void MainFrame::_create_gui() {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    open_button = new wxButton(panel, wxID_ANY, u8("Bild öffnen... (Strg+O)"));
    sizer->Add(open_button, 0, wxALL | wxEXPAND, 8);
    save_button = new wxButton(panel, wxID_ANY, u8("PNG speichern... (Strg+S)"));
    save_button->Disable();
    sizer->Add(save_button, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 8);
    log_ctrl = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY);
    name_for_screen_reader(log_ctrl, u8("Protokoll"));
    sizer->Add(log_ctrl, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 8);
    panel->SetSizer(sizer);
    // The spoken notifications are windows of the frame too: with more than one child, the
    // frame no longer gives its panel the whole client area by itself, so a sizer does.
    auto* frame_sizer = new wxBoxSizer(wxVERTICAL);
    frame_sizer->Add(panel, 1, wxEXPAND);
    SetSizer(frame_sizer);
    // At a large font the buttons need more than the usual size: the window grows to hold them,
    // up to the screen's size.
    const wxRect screen = wxDisplay(this).GetClientArea();
    const wxSize usual = GetSize(), needed = GetBestSize();
    // With a usual size of 550 x 320 and a need of 700 x 300, the window becomes 700 x 320; on a
    // screen 640 wide it stops at 640.
    SetSize(std::min(std::max(usual.x, needed.x), screen.width), std::min(std::max(usual.y, needed.y), screen.height));
    SetMinSize(wxSize(std::min(usual.x, screen.width), std::min(usual.y, screen.height)));
    open_button->Bind(wxEVT_BUTTON, &MainFrame::on_open, this);
    save_button->Bind(wxEVT_BUTTON, &MainFrame::on_save, this);
    log(u8("Bereit."));
}

void MainFrame::_create_accelerators() {
    wxAcceleratorEntry entries[] = {
        wxAcceleratorEntry(wxACCEL_CTRL, 'O', wxID_OPEN),
        wxAcceleratorEntry(wxACCEL_CTRL, 'S', wxID_SAVE),
    };
    SetAcceleratorTable(wxAcceleratorTable(2, entries));
    // Accelerators arrive as menu events although the window has no menu, and they share the
    // buttons' handlers. A disabled button does not stop its shortcut.
    Bind(wxEVT_MENU, &MainFrame::on_open, this, wxID_OPEN);
    Bind(wxEVT_MENU, &MainFrame::on_save, this, wxID_SAVE);
}

// Needs `log_ctrl`, so nothing may be logged before `_create_gui` has made it.
void MainFrame::log(const wxString& text) {
    log_ctrl->AppendText(text + "\n");
    announcer_.announce(text);
}

bool MainFrame::_refuse_while_opening() {
    if (opening_) log(u8("Bitte warten …"));
    return opening_;
}

void MainFrame::on_open(wxCommandEvent&) {
    if (_refuse_while_opening()) return;
    const wxString path = dialogs_->choose_file(
        this, u8("Scan auswählen"),
        u8("Alle Dateien (*.*)|*.*|Bilddateien (*.png;*.jpg;*.jpeg;*.bmp)|*.png;*.jpg;*.jpeg;*.bmp|PNG (*.png)|*.png|"
           "JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|Bitmap (*.bmp)|*.bmp"),
        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (path.empty()) return;
    log(u8("Öffne: ") + path);
    log(u8("Bitte warten …"));
    // Set before the worker starts and cleared in `_opened`, both on the window's thread, so the
    // flag needs no lock.
    opening_ = true;
    // The worker gets its own UTF-8 copy of the path. Assigning to `opener_` is allowed only while
    // it is not joinable, which the check at the top and the join in `_opened` ensure.
    opener_ = std::thread([this, file = to_utf8(path)] {
        std::optional<Image> found;
        std::exception_ptr failure;
        try {
            found = processor.process(file);
        } catch (...) {
            // An exception leaving the thread function would terminate the program, so it travels
            // as a pointer and is thrown again in `_opened`.
            failure = std::current_exception();
        }
        // Queues the call for the window's thread, where controls may be touched; `mutable` lets
        // the lambda move the image out instead of copying it.
        CallAfter([this, found = std::move(found), failure]() mutable { _opened(std::move(found), failure); });
    });
}

void MainFrame::_opened(std::optional<Image> found, std::exception_ptr failure) {
    // Posting this call was the worker's last step, so the join hardly waits. It must come before
    // `opening_` is cleared, since a new opening reuses `opener_`.
    opener_.join();
    opening_ = false;
    try {
        if (failure) std::rethrow_exception(failure);
        result_image = std::move(found);
        if (!result_image) {
            save_button->Disable();
            dialogs_->show_message(u8("Keine Signatur gefunden."), u8("Hinweis"), wxOK | wxICON_INFORMATION);
            log(u8("Keine Signatur erkannt."));
            open_button->SetFocus();
            return;
        }
        result_image = _check_orientation(std::move(*result_image));
        save_button->Enable();
        save_button->SetFocus();
        log(u8("Signatur erkannt."));
    } catch (const std::exception& error) {
        // A failed opening also drops the earlier result, so that Ctrl+S cannot save a
        // signature that no longer matches what the log says was opened last.
        result_image.reset();
        save_button->Disable();
        const wxString message = wxString::FromUTF8(error.what());
        dialogs_->show_message(message, u8("Fehler"), wxOK | wxICON_ERROR);
        log(message);
        open_button->SetFocus();
    }
}

Image MainFrame::_check_orientation(Image image) {
    if (image.height <= image.width) return image;
    std::vector<wxString> choices;
    for (const auto& rotation : ROTATIONS) choices.push_back(u8(rotation.choice));
    const std::optional<int> chosen = dialogs_->ask_rotation(this, choices);
    // Cancelling drops the turn, not the signature: `_opened` goes on and enables saving.
    if (!chosen) {
        log(u8("Drehen abgebrochen: Der Ausschnitt bleibt ungedreht."));
        return image;
    }
    // Catches -1, the list's value for no selection, and 3, the entry whose `turn` is null and
    // must not be called.
    if (*chosen < 0 || *chosen > 2) return image;
    const Rotation& rotation = ROTATIONS[*chosen];
    log(u8(rotation.log_line));
    return rotation.turn(image);
}

wxString MainFrame::_ask_png_path() {
    // One question for every way a file is replaced, with "Nein" as its default; the dialog's
    // own question would default to replacing.
    const wxString chosen = dialogs_->choose_file(this, u8("PNG speichern"), u8("PNG (*.png)|*.png"), wxFD_SAVE);
    if (chosen.empty()) return chosen;
    // Without the extension, Ferolin's image dialog would not list the file.
    const wxString path = chosen.Lower().EndsWith(".png") ? chosen : chosen + ".png";
    // Checked after the extension is added, so the question concerns the file really written:
    // `name` becomes `name.png`, `scan.jpg` becomes `scan.jpg.png`, and `NAME.PNG` stays.
    // Declining returns an empty path, as a cancelled dialog does.
    if (wxFileName::Exists(path) &&
        !dialogs_->ask_yes_no(u8("Die Datei „") + wxFileName(path).GetFullName() +
                                  u8("“ existiert bereits. Möchten Sie sie ersetzen?"),
                              u8("Ersetzen bestätigen")))
        return wxString();
    return path;
}

void MainFrame::on_save(wxCommandEvent&) {
    // The shortcut gets here even while the button is disabled, so the presence of a crop is
    // checked again.
    if (_refuse_while_opening() || !result_image) return;
    const wxString path = _ask_png_path();
    if (path.empty()) return;
    try {
        // The crop is kept after success and failure alike, so the same signature can be saved
        // again, to another place for instance.
        processor.save_png(*result_image, to_utf8(path));
        log(u8("PNG gespeichert unter ") + path + ".");
        open_button->SetFocus();
    } catch (const std::exception& error) {
        const wxString message = wxString::FromUTF8(error.what());
        dialogs_->show_message(message, u8("Fehler"), wxOK | wxICON_ERROR);
        log(message);
    }
}

}  // namespace tessaro
