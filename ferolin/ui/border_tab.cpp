/*
 * Checks the source for black scan borders and writes a copy without them. Both handlers pass the
 * same two gates, a chosen source and the needed components, and then start a job. The job does
 * the slow work and returns a function that shows the outcome as a status text and a message box.
 * Checking and removing are independent: no result of the check is kept, so removal searches the
 * file again and works without a prior check.
 */
#include "ferolin/ui/border_tab.h"

#include <wx/msgdlg.h>

#include "ferolin/operations/borders.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/ui/panel_builder.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {

BorderTab::BorderTab(ToolContext& context) : context_(context) {}

wxPanel* BorderTab::_build_remove_border_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro(
        "Entfernt schwarze Rahmen, die beim Scannen von Dokumenten entstehen können. Nach dem Auswählen der PDF-Datei "
        "wird mit 'Datei prüfen' zuerst überprüft, ob überhaupt schwarze Rahmen vorhanden sind. Werden Rahmen "
        "gefunden, kann die bereinigte Datei anschließend gespeichert werden. Seiten ohne Rahmen bleiben dabei "
        "unverändert.");
    build.begin_box("Aktionen", wxHORIZONTAL, false);
    check_border_button = build.action(
        "Datei &prüfen", "Schwarze Rahmen prüfen",
        "Prüft die ausgewählte PDF-Datei auf schwarze Scanrahmen und zeigt das Ergebnis in einem Meldungsfenster an.",
        this, &BorderTab::on_check_border);
    remove_border_button = build.action("Rahmen entfernen und &speichern...", "Schwarze Rahmen entfernen und speichern",
                                        "Entfernt die schwarzen Rahmen von allen betroffenen Seiten und speichert die "
                                        "bereinigte PDF-Datei unter einem neuen Namen.",
                                        this, &BorderTab::on_remove_border);
    build.end();
    return build.finish();
}

// Returns true only if both components are present; otherwise it shows the message itself, so
// callers just return. The advice depends on MUPDF_BUILT_IN: installing something is suggested
// only where the program was built with support for it.
bool BorderTab::_require_border_components() {
    if (capabilities().mupdf && capabilities().numeric) return true;
    // One box names both components the tool needs, whichever of them is missing.
    const char* remedy = MUPDF_BUILT_IN ? "Bitte installieren und das Programm neu starten."
                                        : "Diese Ausgabe von Ferolin wurde ohne diese Pakete erstellt; die Funktion "
                                          "steht darin nicht zur Verfügung.";
    context_.dialogs.show_message(
        to_wx(std::string("Für diese Funktion werden die Pakete 'MuPDF' und 'Numerik' benötigt. ") + remedy),
        to_wx("Paket fehlt"), wxOK | wxICON_ERROR);
    return false;
}

void BorderTab::on_check_border(wxCommandEvent&) {
    // The order of the tests decides which message comes first: without a source the component
    // check isn't reached, so the user never gets both messages from one click.
    if (!context_._require_source() || !_require_border_components()) return;
    // The job runner is used directly because the result leads to one of two different boxes,
    // which the returned function selects. The source path is copied into the job, so choosing
    // another file meanwhile doesn't affect it.
    context_.jobs.start(
        to_wx("Prüfe auf schwarze Rahmen …"),
        [this, source = from_wx(context_.current_path)](Job& job) -> JobRunner::Finish {
            // The map is local to the job, so the returned function must own it; moving avoids a
            // second copy of the entries.
            auto found = check_black_borders(source, &job);
            return [this, found = std::move(found)] { _show_borders_found(found); };
        },
        [this](const std::exception& error) { context_._report_failure("Fehler bei der Prüfung", error); });
}

void BorderTab::_show_borders_found(const std::map<int, PageRect>& found) {
    // Set before the branch, so that a search without findings also reaches the status.
    context_.status_callback(to_wx(borders_found_status(found)));
    if (found.empty()) {
        context_.dialogs.show_message(
            to_wx("In der ausgewählten PDF-Datei wurde kein schwarzer Scanrahmen gefunden. Es ist keine Bearbeitung "
                  "nötig."),
            to_wx("Kein schwarzer Rahmen gefunden"), wxOK | wxICON_INFORMATION);
        return;
    }
    context_.dialogs.show_message(
        format("Schwarze Scanrahmen wurden auf {0} Seite(n) gefunden:\nSeite(n): {1}\n\nKlicken Sie auf 'Rahmen "
               "entfernen und speichern', um die bereinigte Datei zu speichern.",
               {wxString::Format("%zu", found.size()), to_wx(border_pages_text(found))}),
        to_wx("Schwarze Rahmen gefunden"), wxOK | wxICON_INFORMATION);
}

void BorderTab::on_remove_border(wxCommandEvent&) {
    if (!context_._require_source() || !_require_border_components()) return;
    // This is only a suggestion: "Scan.pdf" is offered as "Scan_ohne_Rahmen.pdf", and the path
    // returned by the dialog is the one used.
    const wxString proposed =
        to_wx(file_stem(from_wx(context_.current_path)) + "_ohne_Rahmen.pdf");
    const wxString path = context_._ask_save_path(to_wx("Bereinigte PDF speichern als"), proposed);
    if (path.empty()) return;
    context_.jobs.start(
        to_wx("Entferne schwarze Rahmen …"),
        [this, source = from_wx(context_.current_path), path](Job& job) -> JobRunner::Finish {
            // The two counts are captured by name from a structured binding, which the language
            // allows from C++20 on.
            const auto [total, treated] = remove_black_borders(source, from_wx(path), &job);
            return [this, path, total, treated] { _show_borders_removed(path, total, treated); };
        },
        [this](const std::exception& error) { context_._report_failure("Fehler beim Entfernen der Rahmen", error); });
}

void BorderTab::_show_borders_removed(const wxString& path, int total, int treated) {
    context_.status_callback(to_wx(borders_removed_status(total, treated, from_wx(path))));
    // Zero treated pages is a normal outcome and not a failure. The output file exists in this
    // case too, so the message still has to name its path.
    if (treated == 0) {
        context_.dialogs.show_message(format("In der ausgewählten Datei wurden keine schwarzen Rahmen gefunden. "
                                             "Die Datei wurde unverändert gespeichert unter:\n{0}",
                                             {path}),
                                      to_wx("Kein Rahmen gefunden"), wxOK | wxICON_INFORMATION);
        return;
    }
    context_.dialogs.show_message(
        format("Schwarze Rahmen wurden auf {0} von {1} Seite(n) entfernt. Die bereinigte Datei wurde "
               "gespeichert unter:\n{2}",
               {wxString::Format("%d", treated), wxString::Format("%d", total), path}),
        to_wx("Erfolgreich"), wxOK | wxICON_INFORMATION);
}

}  // namespace ferolin::ui
