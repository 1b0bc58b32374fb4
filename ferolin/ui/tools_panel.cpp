#include "ferolin/ui/tools_panel.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/ui/accessibility.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {
namespace {

constexpr const char* NO_FILE = "Keine Datei ausgewählt";
constexpr const char* PDF_WILDCARD = "PDF-Dateien (*.pdf)|*.pdf";

}  // namespace

ToolsPanel::ToolsPanel(wxNotebook* notebook_, StatusCallback status, Dialogs& dialogs)
    : notebook(notebook_), status_callback(std::move(status)), dialogs_(dialogs) {
    using Builder = wxPanel* (ToolsPanel::*)(wxWindow*);
    const std::pair<const char*, Builder> tabs[] = {
        {"PDF &Trennen", &ToolsPanel::_build_split_panel},
        {"Seiten &entfernen", &ToolsPanel::_build_remove_panel},
        {"E&xtrahieren", &ToolsPanel::_build_extract_panel},
        {"PDF &Drehen", &ToolsPanel::_build_rotate_panel},
        {"&Passwort hinzufügen", &ToolsPanel::_build_password_panel},
        {"&Informationen anzeigen", &ToolsPanel::_build_info_panel},
        {"PDF zu &Bild", &ToolsPanel::_build_pdf_to_image_panel},
        {"Bild zu PD&F", &ToolsPanel::_build_image_to_pdf_panel},
        {"PDF &Komprimieren", &ToolsPanel::_build_compress_panel},
        {"&Wasserzeichen hinzufügen", &ToolsPanel::_build_watermark_panel},
        {"&Seitenzahlen einfügen", &ToolsPanel::_build_page_numbers_panel},
        {"Si&gnieren", &ToolsPanel::_build_sign_panel},
        {"Text expo&rtieren", &ToolsPanel::_build_text_extract_panel},
        {"Sc&hwarze Rahmen entfernen", &ToolsPanel::_build_remove_border_panel},
    };
    for (const auto& [label, build] : tabs) add_notebook_page(notebook, (this->*build)(notebook), to_wx(label));
}

std::pair<wxTextCtrl*, wxButton*> ToolsPanel::_add_source_box(wxPanel* panel, wxSizer* outer_sizer) {
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, panel, to_wx("Quelldatei"));
    auto* field = new wxTextCtrl(panel, wxID_ANY, to_wx(NO_FILE), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    describe_control(field, to_wx("Pfad der ausgewählten PDF-Datei"),
                     to_wx("Zeigt den vollständigen Pfad der aktuell ausgewählten PDF-Datei an."));
    box->Add(field, 1, wxALL | wxEXPAND, 5);
    path_displays.push_back(field);

    auto* button = new wxButton(panel, wxID_ANY, to_wx("PDF &auswählen..."));
    describe_control(
        button, to_wx("PDF-Quelldatei auswählen"),
        to_wx("Öffnet einen Dialog, um die PDF-Datei auszuwählen, auf die dieses Werkzeug angewendet wird."));
    _bind(button, &ToolsPanel::on_choose_file);
    box->Add(button, 0, wxALL, 5);
    outer_sizer->Add(box, 0, wxALL | wxEXPAND, 10);
    button->MoveAfterInTabOrder(field);
    return {field, button};
}

void ToolsPanel::on_choose_file(wxCommandEvent&) {
    const auto chosen = dialogs_.choose_files({notebook, to_wx("PDF-Datei auswählen"), to_wx(PDF_WILDCARD), wxString(),
                                               wxFD_OPEN | wxFD_FILE_MUST_EXIST, _start_folder()});
    if (chosen.empty() || chosen.front().empty()) return;
    current_path = chosen.front();
    for (auto* field : path_displays) field->SetValue(current_path);
    _fit_extract_range();
    status_callback(format("Quelldatei ausgewählt: {0}", {file_name_of(current_path)}));
}

wxString ToolsPanel::_start_folder() const {
    return current_path.empty() ? wxString() : wxPathOnly(current_path);
}

bool ToolsPanel::_require_source() {
    if (!current_path.empty()) return true;
    dialogs_.show_message(to_wx("Bitte oben zuerst eine PDF-Quelldatei auswählen."), to_wx("Hinweis"),
                          wxOK | wxICON_INFORMATION);
    return false;
}

wxString ToolsPanel::_ask_save_path(const wxString& message, const wxString& default_name) {
    return ask_output_path(dialogs_,
                           {notebook, message, to_wx(PDF_WILDCARD), default_name, wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                            _start_folder()},
                           ".pdf");
}

wxPanel* ToolsPanel::_begin_panel(wxWindow* parent, wxBoxSizer*& sizer) {
    // A page taller than the window scrolls, and brings the focused control into view, instead
    // of letting the toolkit draw its controls over each other.
    auto* panel = new wxScrolled<wxPanel>(parent);
    panel->SetScrollRate(0, 10);
    sizer = new wxBoxSizer(wxVERTICAL);
    _add_source_box(panel, sizer);
    return panel;
}

void ToolsPanel::_add_intro(wxPanel* panel, wxSizer* sizer, const char* text) {
    auto* intro = new wxStaticText(panel, wxID_ANY, to_wx(text));
    intro->Wrap(600);
    sizer->Add(intro, 0, wxALL | wxEXPAND, 10);
}

wxTextCtrl* ToolsPanel::_add_labelled_field(wxWindow* parent, wxSizer* sizer, const char* label_text, const char* name,
                                            const char* help, const wxString& value, int border) {
    auto* label = new wxStaticText(parent, wxID_ANY, to_wx(label_text));
    sizer->Add(label, 0, wxLEFT | wxTOP, border);
    auto* field = new wxTextCtrl(parent, wxID_ANY, value);
    describe_control(field, to_wx(name), to_wx(help));
    label_control(label, field);
    sizer->Add(field, 0, wxALL | wxEXPAND, border);
    return field;
}

wxButton* ToolsPanel::_add_button(wxWindow* parent, wxSizer* sizer, const char* label, const char* name,
                                  const char* help, Handler handler, int flags, int border) {
    auto* button = new wxButton(parent, wxID_ANY, to_wx(label));
    describe_control(button, to_wx(name), to_wx(help));
    _bind(button, handler);
    sizer->Add(button, 0, flags, border);
    return button;
}

void ToolsPanel::_bind(wxButton* button, Handler handler) {
    button->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent& event) { (this->*handler)(event); });
}

bool ToolsPanel::_check_input(const char* title, const std::function<void()>& step, wxWindow* field) {
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        dialogs_.show_message(to_wx(failure_text(error)), to_wx(title), wxOK | wxICON_ERROR);
        if (field && field->IsEnabled()) field->SetFocus();
        return false;
    }
}

void ToolsPanel::_hint(const char* text, wxWindow* field) {
    dialogs_.show_message(to_wx(text), to_wx("Hinweis"), wxOK | wxICON_INFORMATION);
    if (field && field->IsEnabled()) field->SetFocus();
}

void ToolsPanel::_report(const char* failure_status, const std::function<Success()>& operation) {
    try {
        const Success success = operation();
        status_callback(success.status);
        dialogs_.show_message(success.message, to_wx("Erfolgreich"), wxOK | wxICON_INFORMATION);
    } catch (const std::exception& error) {
        const wxString message = to_wx(failure_text(error));
        status_callback(to_wx(failure_status) + ": " + message);
        dialogs_.show_message(message, to_wx("Fehler"), wxOK | wxICON_ERROR);
    }
}

bool ToolsPanel::_require_components(const std::vector<Component>& components) {
    std::vector<wxString> missing;
    bool built_in = true;
    for (const auto& component : components) {
        if (component.available) continue;
        missing.push_back(to_wx(component.name));
        built_in = built_in && component.built_in;
    }
    if (missing.empty()) return true;
    dialogs_.show_message(_missing_package_text(missing, built_in), to_wx("Paket fehlt"), wxOK | wxICON_ERROR);
    return false;
}

wxString ToolsPanel::_missing_package_text(const std::vector<wxString>& components, bool built_in) {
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
    return format((std::string(need) + remedy).c_str(), components);
}

// Tabs whose tools are still to come show the source box and their introduction.

wxPanel* ToolsPanel::_build_pending_panel(wxWindow* parent, const char* intro) {
    wxBoxSizer* sizer;
    auto* panel = _begin_panel(parent, sizer);
    if (intro) _add_intro(panel, sizer, intro);
    _add_intro(panel, sizer, "Dieses Werkzeug folgt in einer späteren Version von Ferolin.");
    panel->SetSizer(sizer);
    return panel;
}

wxPanel* ToolsPanel::_build_password_panel(wxWindow* parent) {
    return _build_pending_panel(parent, nullptr);
}

wxPanel* ToolsPanel::_build_info_panel(wxWindow* parent) {
    return _build_pending_panel(parent, nullptr);
}

wxPanel* ToolsPanel::_build_pdf_to_image_panel(wxWindow* parent) {
    return _build_pending_panel(
        parent,
        "Wandelt jede Seite der ausgewählten PDF-Datei in eine eigene Bilddatei um (PNG oder JPG) und "
        "speichert alle Bilder in einem gewählten Zielordner.");
}

wxPanel* ToolsPanel::_build_image_to_pdf_panel(wxWindow* parent) {
    return _build_pending_panel(
        parent,
        "Fügt mehrere Bilddateien in frei wählbarer Reihenfolge zu einer einzigen PDF-Datei zusammen, eine "
        "Seite je Bild. Diese Liste ist unabhängig von der Quelldatei oben.");
}

wxPanel* ToolsPanel::_build_compress_panel(wxWindow* parent) {
    return _build_pending_panel(
        parent,
        "Verkleinert die Dateigröße der ausgewählten PDF-Datei, indem eingebettete Bilder stärker "
        "komprimiert werden. Die Bildqualität kann dabei sichtbar abnehmen.");
}

wxPanel* ToolsPanel::_build_watermark_panel(wxWindow* parent) {
    return _build_pending_panel(parent,
                                "Fügt auf jeder Seite der ausgewählten PDF-Datei einen diagonalen, halbtransparenten "
                                "Wasserzeichen-Text ein, zum Beispiel 'Entwurf' oder 'Vertraulich'.");
}

wxPanel* ToolsPanel::_build_page_numbers_panel(wxWindow* parent) {
    return _build_pending_panel(parent,
                                "Fügt auf jeder Seite der ausgewählten PDF-Datei eine fortlaufende Seitenzahl ein.");
}

wxPanel* ToolsPanel::_build_text_extract_panel(wxWindow* parent) {
    return _build_pending_panel(
        parent,
        "Extrahiert den gesamten Text der ausgewählten PDF-Datei und speichert ihn als einfache TXT-Datei. "
        "Jede Seite wird durch eine Trennzeile mit der jeweiligen Seitenzahl gekennzeichnet.");
}

wxPanel* ToolsPanel::_build_remove_border_panel(wxWindow* parent) {
    return _build_pending_panel(
        parent,
        "Entfernt schwarze Rahmen, die beim Scannen von Dokumenten entstehen können. Nach dem Auswählen der "
        "PDF-Datei wird mit 'Datei prüfen' zuerst überprüft, ob überhaupt schwarze Rahmen vorhanden sind. "
        "Werden Rahmen gefunden, kann die bereinigte Datei anschließend gespeichert werden. Seiten ohne "
        "Rahmen bleiben dabei unverändert.");
}

}  // namespace ferolin::ui
