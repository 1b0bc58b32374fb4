/*
 * Shows details of the chosen PDF file as text and saves a copy of it with a new title and author.
 * Both handlers require a source first and then leave the file work to a job. Plain values are
 * copied out of the controls before a job starts, and results return to the window through its
 * finish step. The two actions are independent: saving does not need the details to have been
 * shown.
 */
#include "ferolin/ui/info_tab.h"

#include <string>

#include "ferolin/operations/protection.h"
#include "ferolin/ui/panel_builder.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {

InfoTab::InfoTab(ToolContext& context) : context_(context) {}

wxPanel* InfoTab::_build_info_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    info_button = build.button(
        "&Informationen anzeigen", "Informationen zur PDF-Datei anzeigen",
        "Zeigt Seitenzahl, Titel, Autor und Verschlüsselungsstatus der ausgewählten PDF-Datei an.", this,
        &InfoTab::on_show_info);
    info_display = build.display("Angezeigte Informationen zur PDF-Datei",
                                 "Zeigt die ermittelten Informationen zur PDF-Datei als Text an.", wxString(),
                                 wxTE_READONLY | wxTE_MULTILINE, 100);
    build.begin_box("Metadaten ändern");
    title_field = build.field("&Titel:", "Neuer Titel der PDF-Datei", "Geben Sie den neuen Titel der PDF-Datei ein.");
    author_field =
        build.field("A&utor:", "Neuer Autor der PDF-Datei", "Geben Sie den neuen Autor der PDF-Datei ein.");
    meta_button = build.action("&Metadaten speichern als...", "Geänderte Metadaten speichern",
                               "Speichert eine Kopie der PDF-Datei mit dem eingegebenen Titel und Autor an einem "
                               "gewählten Speicherort.",
                               this, &InfoTab::on_save_metadata);
    build.end();
    return build.finish();
}

void InfoTab::on_show_info(wxCommandEvent&) {
    if (!context_._require_source()) return;
    context_._read_source(
        [this](const std::string& source) -> JobRunner::Finish {
            // The text is completed before the Finish is made, so a reading that throws never
            // reaches the display.
            const wxString text = to_wx(pdf_info_text(get_pdf_info(source), source));
            return [this, text] {
                info_display->SetValue(text);
                context_.status_callback(to_wx("Informationen angezeigt."));
            };
        },
        [this](const std::exception& error) { context_._report_failure("Fehler beim Lesen der Informationen", error); });
}

void InfoTab::on_save_metadata(wxCommandEvent&) {
    if (!context_._require_source()) return;
    // Nothing here fills these fields from the file; one left blank is passed on as an empty
    // string.
    const std::string title = from_wx(title_field->GetValue());
    const std::string author = from_wx(author_field->GetValue());
    const wxString path = context_._ask_save_path(to_wx("PDF mit neuen Metadaten speichern als"));
    // An empty path ends the save before a job is started.
    if (path.empty()) return;
    // The source path is copied now, so choosing another file while the job runs does not change
    // which one is read.
    context_._report("Fehler beim Speichern der Metadaten",
                     [source = from_wx(context_.current_path), path, title, author](Job& job) {
        set_pdf_metadata(source, from_wx(path), title, author, &job);
        return Success{to_wx(metadata_status(from_wx(path))),
                       format("Die Metadaten wurden geändert. Datei gespeichert unter:\n{0}", {path})};
    });
}

}  // namespace ferolin::ui
