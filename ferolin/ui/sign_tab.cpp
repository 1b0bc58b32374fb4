/*
 * Builds the tab that puts a date, a signature or both on chosen pages, and carries out the
 * signing in two stages. on_sign checks what can be judged from the controls alone and packs it
 * into a Signature; then the source's page count is read through the context. With that count
 * _sign resolves the page list, checks the texts, asks for the target and starts the writing job.
 * The values travel as copies from stage to stage, so the second stage works on the file and
 * settings that the first one saw.
 */
#include "ferolin/ui/sign_tab.h"

#include <algorithm>

#include <wx/datetime.h>
#include <wx/filedlg.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_lists.h"
#include "ferolin/operations/page_operations.h"
#include "ferolin/ui/panel_builder.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {
SignTab::SignTab(ToolContext& context) : context_(context) {}

// Creates the controls from top to bottom and then sets which of them are enabled. Each begin_box
// and begin_row needs its own end(), so the signature box closes its inner row first and itself
// later. Handlers are bound to this object, which must outlive the controls.
wxPanel* SignTab::_build_sign_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro(
        "Fügt ein Datum und/oder eine Unterschrift in die ausgewählte PDF-Datei ein. Die Unterschrift kann entweder "
        "als Bilddatei (zum Beispiel eine eingescannte Unterschrift) oder als getippter Name in Schreibschrift-Optik "
        "eingefügt werden. Ist die gewählte Stelle bereits mit Text oder einem Bild belegt, wird automatisch eine "
        "freie Stelle weiter oben auf derselben Seite gesucht. Findet sich auch dort nichts, wird die Seite am "
        "unteren Rand verlängert, sodass dort garantiert Platz entsteht. Nach dem Einfügen wird in Worten "
        "mitgeteilt, wo genau Datum und/oder Unterschrift gelandet sind.");

    build.begin_box("Datum");
    sign_date_checkbox =
        build.check("&Datum einfügen", "Datum einfügen aktivieren",
                    "Wenn aktiviert, wird das unten eingetragene Datum auf den Zielseiten eingefügt.", true);
    // Today's date as day, month and year, such as 05.03.2024. It is plain text from here on and
    // is never parsed again in this tab.
    sign_date_field = build.field("Datums&text:", "Datumstext für die Unterschrift",
                                  "Enthält vorausgefüllt das heutige Datum. Der Text kann frei geändert werden, zum "
                                  "Beispiel auf ein anderes Datumsformat.",
                                  wxDateTime::Now().Format("%d.%m.%Y"));
    build.end();

    build.begin_box("Unterschrift");
    // The order of the labels is the meaning of the index: 0, 1 and 2 are compared as numbers in
    // _update_sign_mode_controls and on_sign. Reordering the entries means changing both.
    sign_mode_choice = build.radio(
        nullptr, "Art der Unterschrift",
        {"Keine Unterschrift (nur Datum)", "Bilddatei verwenden", "Getippter Name (Schreibschrift-Optik)"},
        wxRA_SPECIFY_ROWS, "Art der Unterschrift auswählen",
        "Wählen Sie, ob keine Unterschrift, eine Bilddatei mit einer eingescannten Unterschrift oder ein getippter "
        "Name in Schreibschrift-Optik verwendet werden soll.");
    sign_mode_choice->Bind(wxEVT_RADIOBOX, &SignTab::on_sign_mode_change, this);
    build.begin_row();
    sign_image_display = build.display("Pfad der ausgewählten Unterschrift-Bilddatei",
                                       "Zeigt den Pfad der ausgewählten Unterschrift-Bilddatei an.",
                                       to_wx("Keine Bilddatei ausgewählt"));
    sign_image_button =
        build.button("&Bilddatei auswählen...", "Unterschrift-Bilddatei auswählen",
                     "Öffnet einen Dialog, um eine Bilddatei mit einer Unterschrift auszuwählen (PNG, JPG).", this,
                     &SignTab::on_choose_signature_image);
    build.end();
    // The new display says that no image is chosen, so a path kept from an earlier panel has to go
    // as well.
    sign_signature_image_path.reset();
    sign_name_field = build.field(
        "&Name für Schreibschrift-Unterschrift:", "Name für die Schreibschrift-Unterschrift",
        "Geben Sie den Namen ein, der in Schreibschrift-Optik als Unterschrift eingefügt werden soll.");
    build.end();

    build.begin_box("Zielseite und Position");
    sign_target_choice = build.radio(
        nullptr, "Zielseite(n)", {"Auf allen Seiten", "Auf einer bestimmten Seite/Seiten"}, wxRA_SPECIFY_ROWS,
        "Zielseiten für Datum und Unterschrift auswählen",
        "Wählen Sie, ob Datum und Unterschrift auf allen Seiten oder nur auf bestimmten Seiten eingefügt werden "
        "sollen.");
    // Starts with the page list, whose field is prefilled with 1, so that by default just one page
    // is signed and not the whole document.
    sign_target_choice->SetSelection(1);
    sign_target_choice->Bind(wxEVT_RADIOBOX, &SignTab::on_sign_target_change, this);
    sign_target_pages_field =
        build.field("Seiten&zahlen (z. B. 1 oder 1,3 oder die letzte Seite):", "Seitenzahlen für Datum und Unterschrift",
                    "Geben Sie die Seitenzahlen ein, auf denen Datum und Unterschrift eingefügt werden sollen. Mehrere "
                    "Zahlen durch Komma trennen, Bereiche mit Bindestrich angeben, zum Beispiel 1,3,5-8. Wird nur "
                    "verwendet, wenn oben 'Auf einer bestimmten Seite/Seiten' ausgewählt ist.",
                    "1");
    // Labels and, in on_sign, keys come from the same table, so the index needs no translation
    // here.
    sign_position_choice = build.radio(
        "&Position auf der Seite:", "Position auf der Seite", labels_of(SIGNATURE_POSITIONS),
        wxRA_SPECIFY_COLS, "Position von Datum und Unterschrift auswählen",
        "Wählen Sie, an welcher Stelle am unteren Rand der Seite Datum und Unterschrift eingefügt werden sollen.");
    build.end();

    sign_button = build.action("&Signieren und speichern als...",
                               "Datum und Unterschrift einfügen und Ergebnis speichern",
                               "Fügt Datum und/oder Unterschrift gemäß den obigen Einstellungen ein und fragt "
                               "anschließend nach einem Speicherort für das Ergebnis.",
                               this, &SignTab::on_sign);
    // wxRadioBox sends no event when its selection is set by code, so the handlers have not run
    // yet and the dependent controls must be brought in line by hand.
    _update_sign_mode_controls();
    _update_sign_target_controls();
    return build.finish();
}

// Enables only what the chosen mode uses: mode 1 the image path and its button, mode 2 the name
// field, mode 0 neither. Text in a disabled control is kept, and on_sign ignores it because it
// looks at the mode first.
void SignTab::_update_sign_mode_controls() {
    const int mode = sign_mode_choice->GetSelection();
    sign_image_display->Enable(mode == 1);
    sign_image_button->Enable(mode == 1);
    sign_name_field->Enable(mode == 2);
}

void SignTab::on_sign_mode_change(wxCommandEvent&) {
    _update_sign_mode_controls();
}

// The page list counts only for choice 1. With all pages chosen it is disabled but keeps its text
// for when the user switches back.
void SignTab::_update_sign_target_controls() {
    sign_target_pages_field->Enable(sign_target_choice->GetSelection() == 1);
}

void SignTab::on_sign_target_change(wxCommandEvent&) {
    _update_sign_target_controls();
}

// Changes nothing when the dialog is cancelled, so an earlier choice stays in force.
void SignTab::on_choose_signature_image(wxCommandEvent&) {
    const auto chosen = context_.dialogs.choose_files(
        {context_.notebook, to_wx("Unterschrift-Bilddatei auswählen"),
         to_wx("Bilddateien (*.png;*.jpg;*.jpeg)|*.png;*.jpg;*.jpeg"), wxString(), wxFD_OPEN | wxFD_FILE_MUST_EXIST,
         context_._start_folder()});
    if (chosen.empty() || chosen.front().empty()) return;
    // Kept apart from the display, whose text may be the placeholder "Keine Bilddatei ausgewählt"
    // and cannot tell whether a file was chosen.
    sign_signature_image_path = chosen.front();
    sign_image_display->SetValue(chosen.front());
    context_.status_callback(format("Unterschrift-Bilddatei ausgewählt: {0}", {file_name_of(chosen.front())}));
}

wxString SignTab::_build_sign_summary(const std::vector<PageResult>& page_results) {
    return to_wx(sign_summary(page_results));
}

// The first stage: refuses incomplete settings with a hint that leads to the control concerned,
// then starts reading the page count. The target path is not asked for here but in _sign, once the
// page list could be checked.
void SignTab::on_sign(wxCommandEvent&) {
    if (!context_._require_source()) return;
    if (!context_._require_components({{capabilities().mupdf, MUPDF_BUILT_IN, "MuPDF"}})) return;
    // A value is present only if its part is wanted: no date means the box is not ticked, while a
    // ticked box with an empty text is refused below.
    std::optional<std::string> date, image, name;
    if (sign_date_checkbox->GetValue()) {
        // Trimmed at both ends, so a field holding only blanks counts as empty.
        date = from_wx(sign_date_field->GetValue().Strip(wxString::both));
        if (date->empty())
            return context_._hint("Bitte einen Datumstext eingeben oder das Häkchen 'Datum einfügen' entfernen.",
                                  sign_date_field);
    }
    const int mode = sign_mode_choice->GetSelection();
    if (mode == 1) {
        if (!sign_signature_image_path)
            return context_._hint("Bitte eine Bilddatei für die Unterschrift auswählen.", sign_image_button);
        image = from_wx(*sign_signature_image_path);
    } else if (mode == 2) {
        name = from_wx(sign_name_field->GetValue().Strip(wxString::both));
        if (name->empty())
            return context_._hint("Bitte einen Namen für die Schreibschrift-Unterschrift eingeben.", sign_name_field);
    }
    // Reached with nothing set when the date box is unticked and the mode is 0: the copy would
    // contain neither date nor signature.
    if (!date && !image && !name)
        return context_._hint("Bitte mindestens ein Datum oder eine Unterschrift auswählen.", sign_date_checkbox);

    const bool all_pages = sign_target_choice->GetSelection() == 0;
    const std::string target = all_pages ? std::string(SIGNATURE_TARGET_ALL) : from_wx(sign_target_pages_field->GetValue());
    // Null when all pages are meant, because then no field is to blame for an error and none
    // should receive the focus.
    wxWindow* target_field = all_pages ? nullptr : sign_target_pages_field;
    const Signature signature{date, image, name, chosen_key(SIGNATURE_POSITIONS, sign_position_choice)};
    // The page count is read as a job of its own. The work returns a closure with the result, and
    // this closure continues with _sign. A failure while reading goes to _input_failure instead,
    // and _sign is not called.
    context_._read_source(
        [this, target, signature](const std::string& source) -> JobRunner::Finish {
            const int total = count_pages(source);
            return [this, source, target, signature, total] { _sign(source, target, signature, total); };
        },
        context_._input_failure("Fehler in der Eingabe", target_field));
}

// The second stage. All checks come before the save dialog, and the first one that fails ends the
// method after one message. It uses the source that was counted, not the context's current path,
// which may have changed since.
void SignTab::_sign(const std::string& source, const std::string& target, const Signature& signature, int total) {
    const auto& [date, image, name, position] = signature;
    const bool all_pages = target == SIGNATURE_TARGET_ALL;
    std::vector<int> pages;
    // Capturing by reference is fine here: _check_input runs the step before it returns, and pages
    // is filled by then.
    if (!context_._check_input("Fehler in der Eingabe", [&] {
            pages = resolve_sign_target_pages(SignTarget(target), total);
        }, all_pages ? nullptr : sign_target_pages_field))
        return;
    // Name and date are checked in separate calls, each with the other left out, so that the focus
    // lands on the field whose text was refused.
    if (!context_._check_input("Fehler in der Eingabe", [&] { check_signature_texts(std::nullopt, name); },
                               sign_name_field) ||
        !context_._check_input("Fehler in der Eingabe", [&] { check_signature_texts(date, std::nullopt); },
                               sign_date_field))
        return;
    const wxString path = context_._ask_save_path(to_wx("Signierte PDF speichern als"));
    if (path.empty()) return;
    // Everything is captured by value because the job must not depend on the locals of this
    // method.
    context_._report("Fehler beim Signieren", [source, path, pages, date, image, name, position](Job& job) {
        // The summary of the places goes into both the status and the message, so the user learns
        // in words where date and signature were put.
        const auto [count, results] = sign_pdf(source, from_wx(path), pages, date, image, name, position, &job);
        const std::string summary = sign_summary(results);
        return Success{to_wx(sign_status(count, from_wx(path), summary)),
                       format("Datum und/oder Unterschrift wurden auf {0} Seite(n) eingefügt. Datei gespeichert "
                              "unter:\n{1}\n\n{2}",
                              {wxString::Format("%d", count), path, to_wx(summary)})};
    });
}

}  // namespace ferolin::ui
