// Tessaro's window: open a scan, answer the orientation question, save the signature PNG.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "tessaro/dialogs.h"
#include "tessaro/processor.h"
#include "tessaro/speech.h"

namespace tessaro {

class MainFrame : public wxFrame {
public:
    explicit MainFrame(std::shared_ptr<Dialogs> dialogs = std::make_shared<WxDialogs>());
    ~MainFrame() override;

    SignatureProcessor processor;
    std::optional<Image> result_image;
    wxButton* open_button = nullptr;
    wxButton* save_button = nullptr;
    wxTextCtrl* log_ctrl = nullptr;

    void log(const wxString& text);
    // Whether a scan is being opened; the window answers meanwhile, and says so.
    bool opening() const { return opening_; }
    void on_open(wxCommandEvent& event);
    void on_save(wxCommandEvent& event);
    Image _check_orientation(Image image);

private:
    void _create_gui();
    void _create_accelerators();

    // The path chosen for the PNG with ".png" made sure; empty when cancelled or declined.
    wxString _ask_png_path();
    // While a scan is being opened: says "Bitte warten …" and returns true.
    bool _refuse_while_opening();
    // The opened scan's signature (or none, or the failure), on the window's thread.
    void _opened(std::optional<Image> found, std::exception_ptr failure);

    std::shared_ptr<Dialogs> dialogs_;
    Announcer announcer_;
    // Decoding a photo of 24 megapixels takes a moment: it runs beside the window.
    std::thread opener_;
    bool opening_ = false;
};

// Asks how to turn a crop that is taller than wide. A double-click on an entry confirms it.
class RotationDialog : public wxDialog {
public:
    RotationDialog(wxWindow* parent, const std::vector<wxString>& choices);
    int GetSelection() const { return listbox->GetSelection(); }

    wxListBox* listbox;
};

}  // namespace tessaro
