// The sign tab: date and signature on chosen pages, with the places said in words.
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_lists.h"
#include "ferolin/operations/page_operations.h"
#include "ferolin/ui/accessibility.h"
#include "ferolin/ui/text.h"
#include "ferolin/ui/tools_panel.h"

namespace ferolin::ui {
namespace {

const char* const POSITION_KEYS[] = {"unten-rechts", "unten-mitte", "unten-links"};

wxRadioBox* radio_box(wxWindow* parent, const char* label, std::initializer_list<const char*> items, long style) {
    wxArrayString choices;
    for (const char* item : items) choices.Add(to_wx(item));
    auto* box = new wxRadioBox(parent, wxID_ANY, to_wx(label), wxDefaultPosition, wxDefaultSize, choices, 1, style);
    select_on_focus(box);
    return box;
}

wxStaticBoxSizer* static_box(wxWindow* parent, wxSizer* sizer, const char* label) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, to_wx(label));
    sizer->Add(box, 0, wxALL | wxEXPAND, 10);
    return box;
}

}  // namespace

wxPanel* ToolsPanel::_build_sign_panel(wxWindow* parent) {
    wxBoxSizer* sizer;
    auto* panel = _begin_panel(parent, sizer);
    _add_intro(panel, sizer,
               "Fügt ein Datum und/oder eine Unterschrift in die ausgewählte PDF-Datei ein. Die Unterschrift kann "
               "entweder als Bilddatei (zum Beispiel eine eingescannte Unterschrift) oder als getippter Name in "
               "Schreibschrift-Optik eingefügt werden. Ist die gewählte Stelle bereits mit Text oder einem Bild "
               "belegt, wird automatisch eine freie Stelle weiter oben auf derselben Seite gesucht. Findet sich "
               "auch dort nichts, wird die Seite am unteren Rand verlängert, sodass dort garantiert Platz entsteht. "
               "Nach dem Einfügen wird in Worten mitgeteilt, wo genau Datum und/oder Unterschrift gelandet sind.");

    auto* date_box = static_box(panel, sizer, "Datum");
    wxStaticBox* date_parent = date_box->GetStaticBox();
    sign_date_checkbox = new wxCheckBox(date_parent, wxID_ANY, to_wx("&Datum einfügen"));
    sign_date_checkbox->SetValue(true);
    describe_control(sign_date_checkbox, to_wx("Datum einfügen aktivieren"),
                     to_wx("Wenn aktiviert, wird das unten eingetragene Datum auf den Zielseiten eingefügt."));
    date_box->Add(sign_date_checkbox, 0, wxALL, 5);
    sign_date_field = _add_labelled_field(
        date_parent, date_box, "Datums&text:", "Datumstext für die Unterschrift",
        "Enthält vorausgefüllt das heutige Datum. Der Text kann frei geändert werden, zum Beispiel auf ein anderes "
        "Datumsformat.",
        wxDateTime::Now().Format("%d.%m.%Y"), 5);

    auto* signature_box = static_box(panel, sizer, "Unterschrift");
    wxStaticBox* signature_parent = signature_box->GetStaticBox();
    sign_mode_choice =
        radio_box(signature_parent, "Art der Unterschrift",
                  {"Keine Unterschrift (nur Datum)", "Bilddatei verwenden", "Getippter Name (Schreibschrift-Optik)"},
                  wxRA_SPECIFY_ROWS);
    describe_control(sign_mode_choice, to_wx("Art der Unterschrift auswählen"),
                     to_wx("Wählen Sie, ob keine Unterschrift, eine Bilddatei mit einer eingescannten Unterschrift "
                           "oder ein getippter Name in Schreibschrift-Optik verwendet werden soll."));
    sign_mode_choice->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& event) { on_sign_mode_change(event); });
    signature_box->Add(sign_mode_choice, 0, wxALL | wxEXPAND, 5);

    auto* image_row = new wxBoxSizer(wxHORIZONTAL);
    sign_image_display = new wxTextCtrl(signature_parent, wxID_ANY, to_wx("Keine Bilddatei ausgewählt"),
                                        wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    describe_control(sign_image_display, to_wx("Pfad der ausgewählten Unterschrift-Bilddatei"),
                     to_wx("Zeigt den Pfad der ausgewählten Unterschrift-Bilddatei an."));
    image_row->Add(sign_image_display, 1, wxALL | wxEXPAND, 5);
    sign_image_button =
        _add_button(signature_parent, image_row, "&Bilddatei auswählen...", "Unterschrift-Bilddatei auswählen",
                    "Öffnet einen Dialog, um eine Bilddatei mit einer Unterschrift auszuwählen (PNG, JPG).",
                    &ToolsPanel::on_choose_signature_image, wxALL, 5);
    signature_box->Add(image_row, 0, wxEXPAND);
    sign_signature_image_path.reset();
    sign_name_field = _add_labelled_field(
        signature_parent, signature_box,
        "&Name für Schreibschrift-Unterschrift:", "Name für die Schreibschrift-Unterschrift",
        "Geben Sie den Namen ein, der in Schreibschrift-Optik als Unterschrift eingefügt werden soll.", wxString(), 5);

    auto* target_box = static_box(panel, sizer, "Zielseite und Position");
    wxStaticBox* target_parent = target_box->GetStaticBox();
    sign_target_choice = radio_box(target_parent, "Zielseite(n)",
                                   {"Auf allen Seiten", "Auf einer bestimmten Seite/Seiten"}, wxRA_SPECIFY_ROWS);
    sign_target_choice->SetSelection(1);
    describe_control(sign_target_choice, to_wx("Zielseiten für Datum und Unterschrift auswählen"),
                     to_wx("Wählen Sie, ob Datum und Unterschrift auf allen Seiten oder nur auf bestimmten Seiten "
                           "eingefügt werden sollen."));
    sign_target_choice->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& event) { on_sign_target_change(event); });
    target_box->Add(sign_target_choice, 0, wxALL | wxEXPAND, 5);
    sign_target_pages_field = _add_labelled_field(
        target_parent, target_box,
        "Seiten&zahlen (z. B. 1 oder 1,3 oder die letzte Seite):", "Seitenzahlen für Datum und Unterschrift",
        "Geben Sie die Seitenzahlen ein, auf denen Datum und Unterschrift eingefügt werden sollen. Mehrere Zahlen "
        "durch Komma trennen, Bereiche mit Bindestrich angeben, zum Beispiel 1,3,5-8. Wird nur verwendet, wenn oben "
        "'Auf einer bestimmten Seite/Seiten' ausgewählt ist.",
        "1", 5);
    auto* position_label = new wxStaticText(target_parent, wxID_ANY, to_wx("&Position auf der Seite:"));
    target_box->Add(position_label, 0, wxLEFT | wxTOP, 5);
    sign_position_choice = radio_box(target_parent, "Position auf der Seite",
                                     {"Unten Rechts", "Unten Mitte", "Unten Links"}, wxRA_SPECIFY_COLS);
    describe_control(sign_position_choice, to_wx("Position von Datum und Unterschrift auswählen"),
                     to_wx("Wählen Sie, an welcher Stelle am unteren Rand der Seite Datum und Unterschrift eingefügt "
                           "werden sollen."));
    label_control(position_label, sign_position_choice);
    target_box->Add(sign_position_choice, 0, wxALL, 5);

    sign_button = _add_button(panel, sizer, "&Signieren und speichern als...",
                              "Datum und Unterschrift einfügen und Ergebnis speichern",
                              "Fügt Datum und/oder Unterschrift gemäß den obigen Einstellungen ein und fragt "
                              "anschließend nach einem Speicherort für das Ergebnis.",
                              &ToolsPanel::on_sign);
    panel->SetSizer(sizer);
    _update_sign_mode_controls();
    _update_sign_target_controls();

    sign_date_field->MoveAfterInTabOrder(sign_date_checkbox);
    sign_image_display->MoveAfterInTabOrder(sign_mode_choice);
    sign_image_button->MoveAfterInTabOrder(sign_image_display);
    sign_name_field->MoveAfterInTabOrder(sign_image_button);
    sign_target_pages_field->MoveAfterInTabOrder(sign_target_choice);
    sign_position_choice->MoveAfterInTabOrder(sign_target_pages_field);
    return panel;
}

void ToolsPanel::_update_sign_mode_controls() {
    const int mode = sign_mode_choice->GetSelection();
    sign_image_display->Enable(mode == 1);
    sign_image_button->Enable(mode == 1);
    sign_name_field->Enable(mode == 2);
}

void ToolsPanel::on_sign_mode_change(wxCommandEvent&) {
    _update_sign_mode_controls();
}

void ToolsPanel::_update_sign_target_controls() {
    sign_target_pages_field->Enable(sign_target_choice->GetSelection() == 1);
}

void ToolsPanel::on_sign_target_change(wxCommandEvent&) {
    _update_sign_target_controls();
}

void ToolsPanel::on_choose_signature_image(wxCommandEvent&) {
    const auto chosen = dialogs_.choose_files({notebook, to_wx("Unterschrift-Bilddatei auswählen"),
                                               to_wx("Bilddateien (*.png;*.jpg;*.jpeg)|*.png;*.jpg;*.jpeg"), wxString(),
                                               wxFD_OPEN | wxFD_FILE_MUST_EXIST, _start_folder()});
    if (chosen.empty() || chosen.front().empty()) return;
    sign_signature_image_path = chosen.front();
    sign_image_display->SetValue(chosen.front());
    status_callback(format("Unterschrift-Bilddatei ausgewählt: {0}", {file_name_of(chosen.front())}));
}

wxString ToolsPanel::_build_sign_summary(const std::vector<PageResult>& page_results) {
    return to_wx(sign_summary(page_results));
}

void ToolsPanel::on_sign(wxCommandEvent&) {
    if (!_require_source()) return;
    if (!_require_components({{HAVE_MUPDF, MUPDF_BUILT_IN, "MuPDF"}})) return;
    std::optional<std::string> date, image, name;
    if (sign_date_checkbox->GetValue()) {
        date = from_wx(sign_date_field->GetValue().Strip(wxString::both));
        if (date->empty())
            return _hint("Bitte einen Datumstext eingeben oder das Häkchen 'Datum einfügen' entfernen.",
                         sign_date_field);
    }
    const int mode = sign_mode_choice->GetSelection();
    if (mode == 1) {
        if (!sign_signature_image_path)
            return _hint("Bitte eine Bilddatei für die Unterschrift auswählen.", sign_image_button);
        image = from_wx(*sign_signature_image_path);
    } else if (mode == 2) {
        name = from_wx(sign_name_field->GetValue().Strip(wxString::both));
        if (name->empty())
            return _hint("Bitte einen Namen für die Schreibschrift-Unterschrift eingeben.", sign_name_field);
    }
    if (!date && !image && !name)
        return _hint("Bitte mindestens ein Datum oder eine Unterschrift auswählen.", sign_date_checkbox);

    std::vector<int> pages;
    const bool all_pages = sign_target_choice->GetSelection() == 0;
    if (!_check_input("Fehler in der Eingabe", [&] {
            const int total = count_pages(from_wx(current_path));
            const SignTarget target = all_pages ? SignTarget(std::string(SIGNATURE_TARGET_ALL))
                                                : SignTarget(from_wx(sign_target_pages_field->GetValue()));
            pages = resolve_sign_target_pages(target, total);
        }, all_pages ? nullptr : sign_target_pages_field))
        return;
    if (!_check_input("Fehler in der Eingabe", [&] { check_signature_texts(std::nullopt, name); }, sign_name_field) ||
        !_check_input("Fehler in der Eingabe", [&] { check_signature_texts(date, std::nullopt); }, sign_date_field))
        return;
    const std::string position = POSITION_KEYS[std::max(sign_position_choice->GetSelection(), 0)];
    const wxString path = _ask_save_path(to_wx("Signierte PDF speichern als"));
    if (path.empty()) return;
    _report("Fehler beim Signieren", [&] {
        const auto [count, results] =
            sign_pdf(from_wx(current_path), from_wx(path), pages, date, image, name, position);
        const wxString summary = _build_sign_summary(results);
        const wxString pages_signed = wxString::Format("%d", count);
        return Success{
            format("Erfolg: Datum/Unterschrift auf {0} Seite(n) eingefügt, gespeichert unter {1}. {2}",
                   {pages_signed, path, summary}),
            format(
                "Datum und/oder Unterschrift wurden auf {0} Seite(n) eingefügt. Datei gespeichert unter:\n{1}\n\n{2}",
                {pages_signed, path, summary})};
    });
}

}  // namespace ferolin::ui
