/*
 * Builds the tab that turns a scanned PDF into a searchable copy and runs the recognition for it.
 * The button's handler goes through its conditions first (a chosen source, then the needed
 * components), collects the options, asks for a target and only then hands recognize_text to the
 * context as a job. The work uses copies of everything it needs, so controls changed later do not
 * affect it.
 */
#include "ferolin/ui/recognition_tab.h"

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/recognition.h"
#include "ferolin/ui/panel_builder.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {

RecognitionTab::RecognitionTab(ToolContext& context) : context_(context) {}

wxPanel* RecognitionTab::_build_recognition_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro(
        "Erkennt den Text gescannter Seiten und speichert eine durchsuchbare PDF-Datei: Der erkannte Text liegt "
        "unsichtbar über der gescannten Schrift, sodass Bildschirmleser, Suche und Kopieren ihn finden. Seiten, die "
        "schon Text enthalten, bleiben unverändert.");
    // The labels come from the same table that chosen_key reads in on_recognize, so the selected
    // index finds its key without a second list to keep in step.
    language_choice = build.radio("&Sprache des Textes:", "Sprache", labels_of(RECOGNITION_LANGUAGES),
                                  wxRA_SPECIFY_ROWS, "Sprache des Textes auswählen",
                                  "Wählen Sie die Sprache, in der die gescannten Seiten geschrieben sind. Deutsch und "
                                  "Englisch erkennt beide Sprachen.");
    language_choice->SetSelection(0);  // DEFAULT_LANGUAGE
    // The initial tick is taken from a default RecognitionOptions, so the control follows when
    // that default changes.
    straighten_check = build.check("Schräge Seiten &gerade ausrichten", "Schräge Seiten gerade ausrichten",
                                   "Schief gescannte Seiten werden gerade gedreht, damit ihre Zeilen ganz und in der "
                                   "richtigen Reihenfolge vorgelesen werden. Die Bildpunkte des Scans bleiben, wie sie "
                                   "sind. Ausschalten, um die Seiten so schräg zu lassen, wie sie gescannt wurden.",
                                   RecognitionOptions{}.straighten);
    recognize_button = build.action("Durchsuchbare PDF spei&chern...", "Text erkennen und durchsuchbare PDF speichern",
                                    "Erkennt den Text aller gescannten Seiten und fragt anschließend nach einem "
                                    "Speicherort für die durchsuchbare PDF-Datei.",
                                    this, &RecognitionTab::on_recognize);
    return build.finish();
}

void RecognitionTab::on_recognize(wxCommandEvent&) {
    if (!context_._require_source()) return;
    // Both are asked for in one call, so that a single message can name both when both are
    // missing.
    if (!context_._require_components({{capabilities().mupdf, MUPDF_BUILT_IN, "MuPDF"},
                                       {capabilities().ocr, OCR_BUILT_IN, "Tesseract"}}))
        return;
    const RecognitionOptions options{chosen_key(RECOGNITION_LANGUAGES, language_choice), straighten_check->GetValue()};
    // For "/docs/scan.pdf" the dialog proposes "scan_durchsuchbar.pdf", a name different from the
    // source's.
    const wxString proposed = to_wx(file_stem(from_wx(context_.current_path)) + "_durchsuchbar.pdf");
    const wxString path = context_._ask_save_path(to_wx("Durchsuchbare PDF speichern als"), proposed);
    if (path.empty()) return;
    context_._report("Fehler bei der Texterkennung",
                     [source = from_wx(context_.current_path), path, options](Job& job) {
        const RecognitionResult result = recognize_text(source, from_wx(path), options, &job);
        const wxString status = to_wx(recognition_status(result, from_wx(path)));
        // Status and message are deliberately the same text: run_reported compares them and then
        // takes its path for texts that are not to be spoken twice.
        return Success{status, status};
    });
}

}  // namespace ferolin::ui
