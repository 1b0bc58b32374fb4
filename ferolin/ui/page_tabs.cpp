#include "ferolin/ui/page_tabs.h"

#include <algorithm>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_lists.h"
#include "ferolin/operations/page_operations.h"
#include "ferolin/ui/panel_builder.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {

PageTabs::PageTabs(ToolContext& context) : context_(context) {
    context.follow_source([this](std::optional<int> pages) {
        if (pages) _fit_extract_range(*pages);
    });
}

wxPanel* PageTabs::_build_split_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro(
        "Zerlegt die ausgewählte PDF-Datei in einzelne Seiten. Jede Seite wird als eigene Datei in einem gewählten "
        "Ordner gespeichert.");
    split_button = build.action(
        "In &Einzelseiten zerlegen...", "PDF in Einzelseiten zerlegen",
        "Fragt nach einem Zielordner und speichert dort jede Seite der ausgewählten PDF-Datei als eigene Datei.", this,
        &PageTabs::on_split);
    return build.finish();
}

wxPanel* PageTabs::_build_remove_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro(
        "Entfernt bestimmte Seiten aus der ausgewählten PDF-Datei. Geben Sie die Seitenzahlen ein, getrennt durch "
        "Kommas, Bereiche mit einem Bindestrich. Beispiel: 1,3,5-8");
    remove_pages_field = build.field(
        "Zu entfernende &Seitenzahlen:", "Zu entfernende Seitenzahlen",
        "Geben Sie die Seitenzahlen ein, die entfernt werden sollen. Mehrere Zahlen durch Komma trennen, Bereiche mit "
        "Bindestrich angeben, zum Beispiel 1,3,5-8");
    remove_button = build.action("Seiten &entfernen und speichern als...",
                                 "Eingegebene Seiten entfernen und Ergebnis speichern",
                                 "Entfernt die eingegebenen Seitenzahlen aus der PDF-Datei und fragt anschließend "
                                 "nach einem Speicherort für das Ergebnis.",
                                 this, &PageTabs::on_remove_pages);
    return build.finish();
}

wxPanel* PageTabs::_build_extract_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro("Extrahiert einen Seitenbereich aus der ausgewählten PDF-Datei und speichert ihn als neue Datei.");
    build.begin_grid(2);
    extract_start = build.spin("&Erste Seite:", "Erste Seite des zu extrahierenden Bereichs",
                               "Geben Sie die Nummer der ersten Seite ein, die extrahiert werden soll.", 1, 1, 1);
    extract_end = build.spin("&Letzte Seite:", "Letzte Seite des zu extrahierenden Bereichs",
                             "Geben Sie die Nummer der letzten Seite ein, die extrahiert werden soll.", 1, 1, 1);
    build.end();
    extract_button = build.action("Bereich e&xtrahieren und speichern als...",
                                  "Seitenbereich extrahieren und Ergebnis speichern",
                                  "Extrahiert den angegebenen Seitenbereich und fragt anschließend nach einem "
                                  "Speicherort für das Ergebnis.",
                                  this, &PageTabs::on_extract);
    return build.finish();
}

wxPanel* PageTabs::_build_rotate_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro("Dreht alle Seiten der ausgewählten PDF-Datei um den gewählten Winkel.");
    angle_choice = build.radio("&Drehwinkel im Uhrzeigersinn:", "Drehwinkel im Uhrzeigersinn",
                               {"90 Grad", "180 Grad", "270 Grad"}, wxRA_SPECIFY_COLS,
                               "Drehwinkel im Uhrzeigersinn auswählen",
                               "Wählen Sie, um wie viel Grad im Uhrzeigersinn alle Seiten gedreht werden sollen.");
    rotate_button = build.action("D&rehen und speichern als...", "PDF drehen und Ergebnis speichern",
                                 "Dreht alle Seiten um den gewählten Winkel und fragt anschließend nach einem "
                                 "Speicherort für das Ergebnis.",
                                 this, &PageTabs::on_rotate);
    return build.finish();
}

void PageTabs::on_split(wxCommandEvent&) {
    if (!context_._require_source()) return;
    const std::string source = from_wx(context_.current_path);
    const wxString folder =
        context_._ask_page_folder("Zielordner für Einzelseiten auswählen", ".pdf", "Einzelseiten");
    if (folder.empty()) return;
    context_._report("Fehler beim Zerlegen", [source, folder](Job& job) {
        const int count = split_pdf(source, from_wx(folder), &job);
        return Success{to_wx(split_status(count, from_wx(folder))),
                       format("Die Datei wurde in {0} einzelne Seiten zerlegt und im Ordner gespeichert:\n{1}",
                              {wxString::Format("%d", count), folder})};
    });
}

void PageTabs::on_remove_pages(wxCommandEvent&) {
    if (!context_._require_source()) return;
    const std::string list = from_wx(remove_pages_field->GetValue());
    context_._read_source(
        [this, list](const std::string& source) -> JobRunner::Finish {
            const int total = count_pages(source);
            return [this, source, list, total] { _remove_pages(source, list, total); };
        },
        context_._input_failure("Fehler in der Eingabe", remove_pages_field));
}

void PageTabs::_remove_pages(const std::string& source, const std::string& list, int total) {
    std::vector<int> pages;
    if (!context_._check_input("Fehler in der Eingabe", [&] { pages = parse_page_list(list, total); },
                               remove_pages_field))
        return;
    const wxString path = context_._ask_save_path(to_wx("PDF ohne entfernte Seiten speichern als"));
    if (path.empty()) return;
    context_._report("Fehler beim Entfernen von Seiten", [source, path, pages](Job& job) {
        remove_pages(source, from_wx(path), {pages.begin(), pages.end()}, &job);
        return Success{to_wx(remove_status(pages.size(), from_wx(path))),
                       format("Die Seiten wurden entfernt und das Ergebnis gespeichert unter:\n{0}", {path})};
    });
}

void PageTabs::_fit_extract_range(int total) {
    // A document without pages keeps the range 1..1; extracting then refuses the range.
    const int last = std::max({total, 1, extract_start->GetValue(), extract_end->GetValue()});
    extract_start->SetRange(1, last);
    extract_end->SetRange(1, last);
}

void PageTabs::on_extract(wxCommandEvent&) {
    if (!context_._require_source()) return;
    const int start = extract_start->GetValue();
    const int end = extract_end->GetValue();
    context_._read_source(
        [this, start, end](const std::string& source) -> JobRunner::Finish {
            const int total = count_pages(source);
            return [this, source, start, end, total] { _extract(source, start, end, total); };
        },
        context_._input_failure("Fehler"));
}

void PageTabs::_extract(const std::string& source, int start, int end, int total) {
    // Values beyond this document's pages are refused, never moved.
    wxSpinCtrl* faulty = start < 1 || start > total ? extract_start : end < 1 || end > total ? extract_end : nullptr;
    if (faulty) return context_._input_failure("Fehler", faulty)(InvalidInputError(invalid_page_range_message(total)));
    _fit_extract_range(total);
    const wxString path = context_._ask_save_path(to_wx("Extrahierten Bereich speichern als"));
    if (path.empty()) return;
    context_._report("Fehler beim Extrahieren", [source, path, start, end](Job& job) {
        extract_pages(source, from_wx(path), start, end, &job);
        return Success{to_wx(extract_status(start, end, from_wx(path))),
                       format("Der Seitenbereich wurde extrahiert und gespeichert unter:\n{0}", {path})};
    });
}

void PageTabs::on_rotate(wxCommandEvent&) {
    if (!context_._require_source()) return;
    const int angle = 90 * (angle_choice->GetSelection() + 1);
    const wxString path = context_._ask_save_path(to_wx("Gedrehte PDF speichern als"));
    if (path.empty()) return;
    context_._report("Fehler beim Drehen", [source = from_wx(context_.current_path), path, angle](Job& job) {
        rotate_pdf(source, from_wx(path), angle, &job);
        return Success{to_wx(rotate_status(angle, from_wx(path))),
                       format("Die Datei wurde um {0} Grad gedreht und gespeichert unter:\n{1}",
                              {wxString::Format("%d", angle), path})};
    });
}

}  // namespace ferolin::ui
