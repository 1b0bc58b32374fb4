#include "ferolin/ui/merge_panel.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/ui/accessibility.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {
namespace {

constexpr const char* PDF_WILDCARD = "PDF-Dateien (*.pdf)|*.pdf";

}  // namespace

MergePanel::MergePanel(wxWindow* parent, StatusCallback status, Dialogs& dialogs)
    : wxPanel(parent), status_callback(std::move(status)), dialogs_(dialogs) {
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);

    auto* intro = new wxStaticText(
        this, wxID_ANY,
        to_wx("Wählen Sie mehrere PDF-Dateien aus. Die Reihenfolge in der Liste bestimmt die Reihenfolge im "
              "Ergebnis: die erste Datei in der Liste wird zuerst eingefügt, die zweite Datei wird direkt "
              "darunter angehängt, und so weiter."));
    intro->Wrap(640);
    main_sizer->Add(intro, 0, wxALL | wxEXPAND, 10);

    auto* list_label = new wxStaticText(this, wxID_ANY, to_wx("&Liste der PDF-Dateien in Reihenfolge:"));
    main_sizer->Add(list_label, 0, wxLEFT | wxTOP, 10);

    file_listbox = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    describe_control(file_listbox, to_wx("Liste der PDF-Dateien in Reihenfolge"),
                     to_wx("Enthält die ausgewählten PDF-Dateien in der Reihenfolge, in der sie zusammengefügt "
                           "werden. Mit den Schaltflächen Nach oben und Nach unten kann die Reihenfolge geändert "
                           "werden."));
    label_control(list_label, file_listbox);
    main_sizer->Add(file_listbox, 1, wxALL | wxEXPAND, 10);

    auto* button_row = new wxBoxSizer(wxHORIZONTAL);
    add_button = add_described_button(button_row, "PDF &hinzufügen...", "PDF-Datei hinzufügen",
                                      "Öffnet einen Dialog, um eine oder mehrere PDF-Dateien zur Liste hinzuzufügen.",
                                      5, &MergePanel::on_add_files);
    remove_button = add_described_button(button_row, "&Entfernen", "Ausgewählte Datei aus Liste entfernen",
                                         "Entfernt die in der Liste markierte PDF-Datei aus der Liste.", 5,
                                         &MergePanel::on_remove_file);
    up_button = add_described_button(button_row, "Nach &oben", "Markierte Datei in der Liste nach oben verschieben",
                                     "Verschiebt die markierte Datei eine Position nach oben in der Reihenfolge.", 5,
                                     &MergePanel::on_move_up);
    down_button = add_described_button(button_row, "Nach &unten", "Markierte Datei in der Liste nach unten verschieben",
                                       "Verschiebt die markierte Datei eine Position nach unten in der Reihenfolge.", 5,
                                       &MergePanel::on_move_down);
    clear_button = add_described_button(button_row, "Liste &leeren", "Gesamte Liste leeren",
                                        "Entfernt alle Dateien aus der Liste.", 5, &MergePanel::on_clear);

    auto* merge_row = new wxBoxSizer(wxHORIZONTAL);
    merge_button =
        add_described_button(merge_row, "PDF-Dateien &zusammenfügen...", "PDF-Dateien zusammenfügen und speichern",
                             "Fügt alle Dateien aus der Liste in der angezeigten Reihenfolge zu einer einzigen "
                             "PDF-Datei zusammen und fragt nach einem Speicherort.",
                             10, &MergePanel::on_merge);

    main_sizer->Add(button_row, 0, wxALIGN_LEFT);
    main_sizer->Add(merge_row, 0, wxALIGN_LEFT);
    SetSizer(main_sizer);

    add_button->MoveAfterInTabOrder(file_listbox);
    remove_button->MoveAfterInTabOrder(add_button);
    up_button->MoveAfterInTabOrder(remove_button);
    down_button->MoveAfterInTabOrder(up_button);
    clear_button->MoveAfterInTabOrder(down_button);
    merge_button->MoveAfterInTabOrder(clear_button);
}

wxButton* MergePanel::add_described_button(wxSizer* row, const char* label, const char* name, const char* help,
                                           int border, void (MergePanel::*handler)(wxCommandEvent&)) {
    auto* button = new wxButton(this, wxID_ANY, to_wx(label));
    describe_control(button, to_wx(name), to_wx(help));
    row->Add(button, 0, wxALL, border);
    button->Bind(wxEVT_BUTTON, handler, this);
    return button;
}

wxString MergePanel::_start_folder() const {
    return file_paths.empty() ? wxString() : wxPathOnly(file_paths.back());
}

void MergePanel::on_add_files(wxCommandEvent&) {
    const auto paths = dialogs_.choose_files({this, to_wx("PDF-Dateien auswählen"), to_wx(PDF_WILDCARD), wxString(),
                                              wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST, _start_folder()});
    if (paths.empty()) return;
    for (const auto& path : paths) {
        file_paths.push_back(path);
        file_listbox->Append(file_name_of(path));
    }
    status_callback(format("{0} Datei(en) zur Liste hinzugefügt.", {wxString::Format("%zu", paths.size())}));
}

void MergePanel::on_remove_file(wxCommandEvent&) {
    const int selected = file_listbox->GetSelection();
    if (selected == wxNOT_FOUND) {
        status_callback(to_wx("Bitte zuerst eine Datei in der Liste markieren."));
        return;
    }
    const wxString name = file_listbox->GetString(selected);
    file_listbox->Delete(selected);
    file_paths.erase(file_paths.begin() + selected);
    status_callback(format("Datei entfernt: {0}", {name}));
}

void MergePanel::on_move_up(wxCommandEvent&) {
    const int selected = file_listbox->GetSelection();
    if (selected == wxNOT_FOUND || selected == 0) return;
    _swap(selected, selected - 1);
    file_listbox->SetSelection(selected - 1);
    status_callback(to_wx("Datei nach oben verschoben."));
}

void MergePanel::on_move_down(wxCommandEvent&) {
    const int selected = file_listbox->GetSelection();
    const int count = static_cast<int>(file_listbox->GetCount());
    if (selected == wxNOT_FOUND || selected >= count - 1) return;
    _swap(selected, selected + 1);
    file_listbox->SetSelection(selected + 1);
    status_callback(to_wx("Datei nach unten verschoben."));
}

void MergePanel::_swap(int i, int j) {
    std::swap(file_paths[i], file_paths[j]);
    const wxString text_i = file_listbox->GetString(i);
    file_listbox->SetString(i, file_listbox->GetString(j));
    file_listbox->SetString(j, text_i);
}

void MergePanel::on_clear(wxCommandEvent&) {
    file_listbox->Clear();
    file_paths.clear();
    status_callback(to_wx("Liste geleert."));
}

void MergePanel::on_merge(wxCommandEvent&) {
    if (file_paths.size() < 2) {
        dialogs_.show_message(
            to_wx("Bitte mindestens zwei PDF-Dateien zur Liste hinzufügen, bevor sie zusammengefügt werden."),
            to_wx("Hinweis"), wxOK | wxICON_INFORMATION);
        return;
    }
    const wxString path = ask_output_path(dialogs_,
                                          {this, to_wx("Zusammengefügte PDF speichern als"), to_wx(PDF_WILDCARD),
                                           wxString(), wxFD_SAVE | wxFD_OVERWRITE_PROMPT, _start_folder()},
                                          ".pdf");
    if (path.empty()) return;
    try {
        merge_pdfs(from_wx(file_paths), from_wx(path));
        status_callback(format("Erfolg: {0} Dateien zusammengefügt und gespeichert unter {1}",
                               {wxString::Format("%zu", file_paths.size()), path}));
        dialogs_.show_message(
            format("Die PDF-Dateien wurden erfolgreich zusammengefügt und gespeichert unter:\n{0}", {path}),
            to_wx("Erfolgreich"), wxOK | wxICON_INFORMATION);
    } catch (const std::exception& error) {
        const wxString message = to_wx(failure_text(error));
        status_callback(format("Fehler beim Zusammenfügen: {0}", {message}));
        dialogs_.show_message(format("Beim Zusammenfügen ist ein Fehler aufgetreten:\n{0}", {message}), to_wx("Fehler"),
                              wxOK | wxICON_ERROR);
    }
}

}  // namespace ferolin::ui
