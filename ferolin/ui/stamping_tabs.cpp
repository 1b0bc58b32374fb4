/*
 * Builds the watermark tab and the page-number tab and runs their operations. Both handlers go the
 * same way: source, component, input, target path, job; a failed condition or a cancelled dialog
 * ends them before a job is started. The operation receives copies of the path, the settings and
 * the source, so a later change in the tab or the choice of another file does not reach it.
 */
#include "ferolin/ui/stamping_tabs.h"

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/stamping.h"
#include "ferolin/ui/panel_builder.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {

// The reference is kept for the life of the object, so the context has to be destroyed after it.
StampingTabs::StampingTabs(ToolContext& context) : context_(context) {}

// Keeps the text field for on_watermark, which must not run before the panel is built. The button
// is bound to this object, so the object must outlive it.
wxPanel* StampingTabs::_build_watermark_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro(
        "Fügt auf jeder Seite der ausgewählten PDF-Datei einen diagonalen, halbtransparenten Wasserzeichen-Text ein, "
        "zum Beispiel 'Entwurf' oder 'Vertraulich'.");
    watermark_text_field = build.field("Wasserzeichen-&Text:", "Text für das Wasserzeichen",
                                       "Geben Sie den Text ein, der diagonal auf jede Seite der PDF-Datei eingefügt "
                                       "werden soll, zum Beispiel 'Entwurf'.");
    watermark_button = build.action("&Wasserzeichen einfügen und speichern als...",
                                    "Wasserzeichen einfügen und Ergebnis speichern",
                                    "Fügt den eingegebenen Text als Wasserzeichen auf allen Seiten ein und fragt "
                                    "anschließend nach einem Speicherort.",
                                    this, &StampingTabs::on_watermark);
    return build.finish();
}

wxPanel* StampingTabs::_build_page_numbers_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro("Fügt auf jeder Seite der ausgewählten PDF-Datei eine fortlaufende Seitenzahl ein.");
    // Limits the start to 1 through 100000, with 1 preset, so the handler needs no range check of
    // its own.
    page_number_start = build.spin("&Erste Seitenzahl:", "Erste zu verwendende Seitenzahl",
                                   "Legt fest, mit welcher Zahl die Nummerierung auf der ersten Seite beginnt.", 1,
                                   100000, 1);
    // Filled from the table that on_add_page_numbers passes to chosen_key, which keeps label and
    // key at the same index.
    page_number_position =
        build.radio("&Position auf der Seite:", "Position auf der Seite", labels_of(PAGE_NUMBER_POSITIONS),
                    wxRA_SPECIFY_COLS, "Position der Seitenzahl auswählen",
                    "Wählen Sie, an welcher Stelle am unteren Rand der Seite die Seitenzahl eingefügt werden soll.");
    page_number_button = build.action("Seiten&zahlen einfügen und speichern als...",
                                      "Seitenzahlen einfügen und Ergebnis speichern",
                                      "Fügt fortlaufende Seitenzahlen auf allen Seiten ein und fragt anschließend nach "
                                      "einem Speicherort.",
                                      this, &StampingTabs::on_add_page_numbers);
    return build.finish();
}

// Checks the text in two steps, because an empty field deserves a simple hint while other refusals
// carry the reason given by check_watermark_text.
void StampingTabs::on_watermark(wxCommandEvent&) {
    if (!context_._require_source()) return;
    if (!context_._require_components({{capabilities().mupdf, MUPDF_BUILT_IN, "MuPDF"}})) return;
    // Trimming comes before the test for empty: three blanks become an empty text and are refused,
    // and " Entwurf " is stamped as "Entwurf".
    const std::string text = from_wx(watermark_text_field->GetValue().Strip(wxString::both));
    if (text.empty()) return context_._hint("Bitte einen Wasserzeichen-Text eingeben.", watermark_text_field);
    // Done before the save dialog, so the user does not choose a file for a text that cannot be
    // used.
    if (!context_._check_input("Fehler in der Eingabe", [&] { check_watermark_text(text); }, watermark_text_field))
        return;
    const wxString path = context_._ask_save_path(to_wx("PDF mit Wasserzeichen speichern als"));
    if (path.empty()) return;
    // Copies the path at this moment; reading current_path inside the operation could give a file
    // chosen later.
    context_._report("Fehler beim Einfügen des Wasserzeichens",
                     [source = from_wx(context_.current_path), path, text](Job& job) {
        // Size and opacity are fixed constants, not settings of the tab.
        add_watermark_text(source, from_wx(path), text, WATERMARK_FONT_SIZE, WATERMARK_OPACITY, &job);
        return Success{to_wx(watermark_status(from_wx(path))),
                       format("Das Wasserzeichen wurde eingefügt. Datei gespeichert unter:\n{0}", {path})};
    });
}

// Needs no input check: the spin control keeps the number in range, and the position is one of the
// table's entries.
void StampingTabs::on_add_page_numbers(wxCommandEvent&) {
    if (!context_._require_source()) return;
    if (!context_._require_components({{capabilities().mupdf, MUPDF_BUILT_IN, "MuPDF"}})) return;
    const int start = page_number_start->GetValue();
    const std::string position = chosen_key(PAGE_NUMBER_POSITIONS, page_number_position);
    const wxString path = context_._ask_save_path(to_wx("PDF mit Seitenzahlen speichern als"));
    if (path.empty()) return;
    context_._report("Fehler beim Einfügen der Seitenzahlen",
                     [source = from_wx(context_.current_path), path, start, position](Job& job) {
        // Passing the job on gives the operation its link to the running task, as in on_watermark.
        add_page_numbers(source, from_wx(path), start, position, &job);
        return Success{to_wx(page_numbers_status(from_wx(path))),
                       format("Die Seitenzahlen wurden eingefügt. Datei gespeichert unter:\n{0}", {path})};
    });
}

}  // namespace ferolin::ui
