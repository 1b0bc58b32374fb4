/*
 * Lets the user pick an image quality and writes a compressed copy of the source. The table
 * IMAGE_QUALITIES links the two steps: its labels fill the radio box, and the selected position is
 * turned back into the key that the compression job receives. The job reports sizes before and
 * after.
 */
#include "ferolin/ui/compression_tab.h"

#include "ferolin/operations/compression.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/ui/panel_builder.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {

CompressionTab::CompressionTab(ToolContext& context) : context_(context) {}

wxPanel* CompressionTab::_build_compress_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro(
        "Verkleinert die Dateigröße der ausgewählten PDF-Datei, indem eingebettete Bilder stärker komprimiert werden. "
        "Die Bildqualität kann dabei sichtbar abnehmen.");
    compress_quality_choice = build.radio(
        "Komprimierungs&stufe:", "Komprimierungsstufe",
        labels_of(IMAGE_QUALITIES),
        wxRA_SPECIFY_ROWS, "Komprimierungsstufe auswählen",
        "Wählen Sie, wie stark die PDF-Datei komprimiert werden soll. Niedrig ergibt die kleinste Datei bei geringster "
        "Bildqualität, Hoch ergibt eine größere Datei bei besserer Bildqualität.");
    // Preselects the second quality, as positions count from 0. Reordering IMAGE_QUALITIES would
    // change this default.
    compress_quality_choice->SetSelection(1);
    compress_button = build.action("&Komprimieren und speichern als...", "PDF-Datei komprimieren und speichern",
                                   "Komprimiert die ausgewählte PDF-Datei und fragt anschließend nach einem "
                                   "Speicherort für das Ergebnis.",
                                   this, &CompressionTab::on_compress);
    return build.finish();
}

void CompressionTab::on_compress(wxCommandEvent&) {
    if (!context_._require_source()) return;
    // The key is read before the save dialog and copied into the job, so the setting at the time
    // of the click applies.
    const std::string key = chosen_key(IMAGE_QUALITIES, compress_quality_choice);
    const wxString path = context_._ask_save_path(to_wx("Komprimierte PDF speichern als"));
    if (path.empty()) return;
    context_._report("Fehler beim Komprimieren", [source = from_wx(context_.current_path), path, key](Job& job) {
        const CompressionResult result = compress_pdf(source, from_wx(path), key, &job);
        // Status and message both use these figures, so they can't disagree about the sizes or the
        // saving.
        const CompressionFigures figures = compression_figures(result.before, result.after);
        // An empty note means there is nothing to add. Otherwise it follows ". " in the one-line
        // status and a blank line in the message box.
        const std::string note = same_for_every_quality(result);
        return Success{to_wx(compression_status(figures, from_wx(path)) + (note.empty() ? "" : ". " + note)),
                       format("Die Datei wurde komprimiert.\nVorher: {0} KB\nNachher: {1} KB\nErsparnis: {2}%\n\n"
                              "Gespeichert unter:\n{3}",
                              {to_wx(whole(figures.before_kb)), to_wx(whole(figures.after_kb)),
                               to_wx(whole(figures.saving_percent)), path}) +
                           (note.empty() ? wxString() : "\n\n" + to_wx(note))};
    });
}

}  // namespace ferolin::ui
