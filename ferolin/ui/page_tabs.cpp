// The split, remove-pages, extract and rotate tabs.
#include <algorithm>

#include <wx/msgdlg.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_lists.h"
#include "ferolin/operations/page_operations.h"
#include "ferolin/ui/accessibility.h"
#include "ferolin/ui/text.h"
#include "ferolin/ui/tools_panel.h"

namespace ferolin::ui {
namespace {

wxString number(long long value) {
    return wxString::Format("%lld", value);
}

}  // namespace

wxPanel* ToolsPanel::_build_split_panel(wxWindow* parent) {
    wxBoxSizer* sizer;
    auto* panel = _begin_panel(parent, sizer);
    _add_intro(panel, sizer,
               "Zerlegt die ausgewählte PDF-Datei in einzelne Seiten. Jede Seite wird als eigene Datei in einem "
               "gewählten Ordner gespeichert.");
    split_button = _add_button(panel, sizer, "In &Einzelseiten zerlegen...", "PDF in Einzelseiten zerlegen",
                               "Fragt nach einem Zielordner und speichert dort jede Seite der ausgewählten PDF-Datei "
                               "als eigene Datei.",
                               &ToolsPanel::on_split);
    panel->SetSizer(sizer);
    return panel;
}

wxPanel* ToolsPanel::_build_remove_panel(wxWindow* parent) {
    wxBoxSizer* sizer;
    auto* panel = _begin_panel(parent, sizer);
    _add_intro(panel, sizer,
               "Entfernt bestimmte Seiten aus der ausgewählten PDF-Datei. Geben Sie die Seitenzahlen ein, getrennt "
               "durch Kommas, Bereiche mit einem Bindestrich. Beispiel: 1,3,5-8");
    remove_pages_field = _add_labelled_field(
        panel, sizer, "Zu entfernende &Seitenzahlen:", "Zu entfernende Seitenzahlen",
        "Geben Sie die Seitenzahlen ein, die entfernt werden sollen. Mehrere Zahlen durch Komma trennen, Bereiche mit "
        "Bindestrich angeben, zum Beispiel 1,3,5-8");
    remove_button = _add_button(panel, sizer, "Seiten &entfernen und speichern als...",
                                "Eingegebene Seiten entfernen und Ergebnis speichern",
                                "Entfernt die eingegebenen Seitenzahlen aus der PDF-Datei und fragt anschließend nach "
                                "einem Speicherort für das Ergebnis.",
                                &ToolsPanel::on_remove_pages);
    panel->SetSizer(sizer);
    remove_button->MoveAfterInTabOrder(remove_pages_field);
    return panel;
}

wxPanel* ToolsPanel::_build_extract_panel(wxWindow* parent) {
    wxBoxSizer* sizer;
    auto* panel = _begin_panel(parent, sizer);
    _add_intro(panel, sizer,
               "Extrahiert einen Seitenbereich aus der ausgewählten PDF-Datei und speichert ihn als neue Datei.");
    auto* grid = new wxFlexGridSizer(2, 2, 10, 10);
    auto add_page_field = [&](const char* label_text, const char* name, const char* help) {
        auto* label = new wxStaticText(panel, wxID_ANY, to_wx(label_text));
        auto* field =
            new wxSpinCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 1, 1);
        describe_control(field, to_wx(name), to_wx(help));
        label_control(label, field);
        grid->Add(label);
        grid->Add(field);
        return field;
    };
    extract_start = add_page_field("&Erste Seite:", "Erste Seite des zu extrahierenden Bereichs",
                                   "Geben Sie die Nummer der ersten Seite ein, die extrahiert werden soll.");
    extract_end = add_page_field("&Letzte Seite:", "Letzte Seite des zu extrahierenden Bereichs",
                                 "Geben Sie die Nummer der letzten Seite ein, die extrahiert werden soll.");
    sizer->Add(grid, 0, wxALL, 10);
    extract_button = _add_button(panel, sizer, "Bereich &extrahieren und speichern als...",
                                 "Seitenbereich extrahieren und Ergebnis speichern",
                                 "Extrahiert den angegebenen Seitenbereich und fragt anschließend nach einem "
                                 "Speicherort für das Ergebnis.",
                                 &ToolsPanel::on_extract);
    panel->SetSizer(sizer);
    extract_end->MoveAfterInTabOrder(extract_start);
    extract_button->MoveAfterInTabOrder(extract_end);
    return panel;
}

wxPanel* ToolsPanel::_build_rotate_panel(wxWindow* parent) {
    wxBoxSizer* sizer;
    auto* panel = _begin_panel(parent, sizer);
    _add_intro(panel, sizer, "Dreht alle Seiten der ausgewählten PDF-Datei um den gewählten Winkel.");
    auto* label = new wxStaticText(panel, wxID_ANY, to_wx("&Drehwinkel im Uhrzeigersinn:"));
    sizer->Add(label, 0, wxLEFT | wxTOP, 10);
    const wxString angles[] = {to_wx("90 Grad"), to_wx("180 Grad"), to_wx("270 Grad")};
    angle_choice = new wxRadioBox(panel, wxID_ANY, to_wx("Drehwinkel im Uhrzeigersinn"), wxDefaultPosition,
                                  wxDefaultSize, 3, angles, 1, wxRA_SPECIFY_COLS);
    describe_control(angle_choice, to_wx("Drehwinkel im Uhrzeigersinn auswählen"),
                     to_wx("Wählen Sie, um wie viel Grad im Uhrzeigersinn alle Seiten gedreht werden sollen."));
    label_control(label, angle_choice);
    select_on_focus(angle_choice);
    sizer->Add(angle_choice, 0, wxALL, 10);
    rotate_button = _add_button(panel, sizer, "&Drehen und speichern als...", "PDF drehen und Ergebnis speichern",
                                "Dreht alle Seiten um den gewählten Winkel und fragt anschließend nach einem "
                                "Speicherort für das Ergebnis.",
                                &ToolsPanel::on_rotate);
    panel->SetSizer(sizer);
    angle_choice->MoveAfterInTabOrder(label);
    rotate_button->MoveAfterInTabOrder(angle_choice);
    return panel;
}

void ToolsPanel::on_split(wxCommandEvent&) {
    if (!_require_source()) return;
    const wxString folder = dialogs_.choose_folder(notebook, to_wx("Zielordner für Einzelseiten auswählen"), _start_folder());
    if (folder.empty()) return;
    int existing = 0;
    try {
        existing = count_existing_split_files(from_wx(current_path), from_wx(folder));
    } catch (const std::exception&) {
        // An unreadable source is reported by splitting itself.
    }
    if (existing > 0 &&
        !confirm_replace(dialogs_, format("Im Ordner „{0}“ gibt es bereits {1} Datei(en) mit den Namen der "
                                          "Einzelseiten. Möchten Sie sie ersetzen?",
                                          {folder, number(existing)})))
        return;
    _report("Fehler beim Zerlegen", [&] {
        const wxString count = number(split_pdf(from_wx(current_path), from_wx(folder)));
        return Success{
            format("Erfolg: {0} Seiten wurden in {1} gespeichert.", {count, folder}),
            format("Die Datei wurde in {0} einzelne Seiten zerlegt und im Ordner gespeichert:\n{1}", {count, folder})};
    });
}

void ToolsPanel::on_remove_pages(wxCommandEvent&) {
    if (!_require_source()) return;
    std::vector<int> pages;
    if (!_check_input("Fehler in der Eingabe", [&] {
            pages = parse_page_list(from_wx(remove_pages_field->GetValue()), count_pages(from_wx(current_path)));
        }, remove_pages_field))
        return;
    const wxString path = _ask_save_path(to_wx("PDF ohne entfernte Seiten speichern als"));
    if (path.empty()) return;
    _report("Fehler beim Entfernen von Seiten", [&] {
        remove_pages(from_wx(current_path), from_wx(path), {pages.begin(), pages.end()});
        return Success{format("Erfolg: {0} Seite(n) entfernt, gespeichert unter {1}", {number(pages.size()), path}),
                       format("Die Seiten wurden entfernt und das Ergebnis gespeichert unter:\n{0}", {path})};
    });
}

void ToolsPanel::_fit_extract_range() {
    int total = 0;
    try {
        total = count_pages(from_wx(current_path));
    } catch (const std::exception&) {
        return;  // the extract button reports an unreadable or protected file
    }
    // A document without pages keeps the range 1..1; extracting then refuses the range.
    const int last = std::max({total, 1, extract_start->GetValue(), extract_end->GetValue()});
    extract_start->SetRange(1, last);
    extract_end->SetRange(1, last);
}

void ToolsPanel::on_extract(wxCommandEvent&) {
    if (!_require_source()) return;
    const int start = extract_start->GetValue();
    const int end = extract_end->GetValue();
    wxSpinCtrl* faulty = nullptr;
    if (!_check_input("Fehler", [&] {
            // Values beyond this document's pages are refused, never moved.
            const int total = count_pages(from_wx(current_path));
            faulty = start < 1 || start > total ? extract_start : end < 1 || end > total ? extract_end : nullptr;
            if (faulty) throw InvalidInputError(invalid_page_range_message(total));
        })) {
        if (faulty) faulty->SetFocus();
        return;
    }
    _fit_extract_range();
    const wxString path = _ask_save_path(to_wx("Extrahierten Bereich speichern als"));
    if (path.empty()) return;
    _report("Fehler beim Extrahieren", [&] {
        extract_pages(from_wx(current_path), from_wx(path), start, end);
        return Success{
            format("Erfolg: Seiten {0} bis {1} extrahiert, gespeichert unter {2}", {number(start), number(end), path}),
            format("Der Seitenbereich wurde extrahiert und gespeichert unter:\n{0}", {path})};
    });
}

void ToolsPanel::on_rotate(wxCommandEvent&) {
    if (!_require_source()) return;
    const int angle = 90 * (angle_choice->GetSelection() + 1);
    const wxString path = _ask_save_path(to_wx("Gedrehte PDF speichern als"));
    if (path.empty()) return;
    _report("Fehler beim Drehen", [&] {
        rotate_pdf(from_wx(current_path), from_wx(path), angle);
        return Success{
            format("Erfolg: Datei um {0} Grad gedreht, gespeichert unter {1}", {number(angle), path}),
            format("Die Datei wurde um {0} Grad gedreht und gespeichert unter:\n{1}", {number(angle), path})};
    });
}

}  // namespace ferolin::ui
