/*
 * Builds the page-order tab and carries out its three tasks: a typed order, the reversed order,
 * and the interleaving of a duplex scan. Each of these handlers first demands a source file, then
 * gives the context a function that counts pages and returns a second function, which holds the
 * dialogs and the save. Typed and reversed orders meet in _save_in_order, while duplex scans go
 * through _collate. The optional backs_path is the state kept between clicks: two buttons set and
 * clear it, and on_collate reads it.
 */
#include "ferolin/ui/arrange_tab.h"

#include <wx/filedlg.h>

#include "ferolin/operations/page_lists.h"
#include "ferolin/operations/page_operations.h"
#include "ferolin/ui/panel_builder.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {
namespace {

constexpr const char* NO_BACKS_FILE = "Keine eigene Rückseiten-Datei: die Rückseiten folgen in derselben Datei";

}  // namespace

wxPanel* ArrangeTab::_build_arrange_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro(
        "Bringt die Seiten der ausgewählten PDF-Datei in eine neue Reihenfolge. Geben Sie die Seitenzahlen in der "
        "gewünschten Reihenfolge ein, getrennt durch Kommas, Bereiche mit einem Bindestrich; ein Bereich darf "
        "rückwärts laufen, eine Seite mehrfach vorkommen. Beispiel: 1-3,10,4-9");
    order_field = build.field(
        "Neue &Reihenfolge:", "Neue Reihenfolge",
        "Geben Sie die Seitenzahlen in der neuen Reihenfolge ein, zum Beispiel 1-3,10,4-9. 10-1 kehrt zehn Seiten "
        "um, 1,1,2 wiederholt die erste Seite. Nicht genannte Seiten entfallen.");
    arrange_button = build.action("In dieser Reihenfolge spei&chern als...", "In neuer Reihenfolge speichern",
                                  "Sagt die neue Reihenfolge an und fragt anschließend nach einem Speicherort für "
                                  "das Ergebnis.",
                                  this, &ArrangeTab::on_arrange);
    reverse_button = build.action("Reihenfolge &umkehren und speichern als...", "Reihenfolge umkehren",
                                  "Speichert alle Seiten in umgekehrter Reihenfolge, die letzte zuerst, und fragt "
                                  "nach einem Speicherort.",
                                  this, &ArrangeTab::on_reverse);

    build.begin_box("Duplex-Scan");
    build.intro(
        "Ein Einzug, der nur eine Seite liest, liefert erst alle Vorderseiten und dann die Rückseiten. Stehen beide "
        "in der ausgewählten Datei, bilden die erste Hälfte die Vorderseiten; sonst wählen Sie die Rückseiten als "
        "eigene Datei.");
    // The position of the entries carries meaning: on_collate compares the selection with 1, so
    // "Vorwärts" must stay second. Swapping the labels alone would invert the backs.
    backs_choice = build.radio("Reihenfolge der Rüc&kseiten:", "Reihenfolge der Rückseiten",
                               {"Rückwärts (Stapel umgedreht, letztes Blatt zuerst)", "Vorwärts (erstes Blatt zuerst)"},
                               wxRA_SPECIFY_ROWS, "Reihenfolge der Rückseiten im Scan",
                               "Wählen Sie, in welcher Reihenfolge die Rückseiten gescannt wurden. Wer den Stapel "
                               "umdreht, erhält die Rückseite des letzten Blattes zuerst.");
    build.begin_row();
    backs_display = build.display("Rückseiten-Datei", "Zeigt die Datei mit den Rückseiten an, wenn sie eigens gewählt ist.",
                                  to_wx(NO_BACKS_FILE));
    backs_button = build.button("Rückseiten-&Datei wählen...", "Rückseiten-Datei wählen",
                                "Öffnet einen Dialog, um eine eigene PDF-Datei mit den Rückseiten zu wählen.", this,
                                &ArrangeTab::on_choose_backs);
    no_backs_button = build.button("Keine eigene Rückseiten-Datei", "Eigene Rückseiten-Datei nicht verwenden",
                                   "Die Rückseiten folgen wieder in der ausgewählten Datei.", this,
                                   &ArrangeTab::on_forget_backs);
    build.end();
    collate_button = build.action("Duplex-Scan zusa&mmenführen...", "Duplex-Scan zusammenführen",
                                  "Legt Vorder- und Rückseiten abwechselnd hintereinander, sagt die Reihenfolge an "
                                  "und fragt nach einem Speicherort für das Ergebnis.",
                                  this, &ArrangeTab::on_collate);
    build.end();
    return build.finish();
}

void ArrangeTab::on_arrange(wxCommandEvent&) {
    if (!context_._require_source()) return;
    // The text is taken before reading starts, so typing in the field meanwhile doesn't alter the
    // order being processed.
    const std::string list = from_wx(order_field->GetValue());
    context_._read_source(
        [this, list](const std::string& source) -> JobRunner::Finish {
            // Counting comes first because the list can only be checked against the number of
            // pages the file has.
            const int total = count_pages(source);
            return [this, source, list, total] {
                std::vector<int> order;
                // Parsing runs inside _check_input, so a bad list is reported together with the
                // field it came from, and false ends the run before any save dialog appears. For a
                // file of ten pages, "1-3,10,4-9" fills order with 1, 2, 3, 10, 4, 5, 6, 7, 8, 9.
                if (!context_._check_input("Fehler in der Eingabe", [&] { order = parse_page_order(list, total); },
                                           order_field))
                    return;
                _save_in_order(source, order);
            };
        },
        context_._input_failure("Fehler in der Eingabe", order_field));
}

void ArrangeTab::on_reverse(wxCommandEvent&) {
    if (!context_._require_source()) return;
    context_._read_source(
        [this](const std::string& source) -> JobRunner::Finish {
            const int total = count_pages(source);
            // No input check is needed, as the order is made from the count itself: three pages
            // give 3, 2, 1.
            return [this, source, total] { _save_in_order(source, reversed_order(total)); };
        },
        context_._input_failure("Fehler"));
}

void ArrangeTab::_save_in_order(const std::string& source, const std::vector<int>& order) {
    // Said before the save dialog: the user hears what will be written.
    context_.status_callback(to_wx(order_preview(order)));
    // An empty path means that no target was chosen; nothing has been written by then, so leaving
    // here has no effect on files.
    const wxString path = context_._ask_save_path(to_wx("PDF in neuer Reihenfolge speichern als"));
    if (path.empty()) return;
    // The job gets its own copies of source, path and order, so it doesn't depend on the
    // references passed to this method staying valid.
    context_._report("Fehler beim Anordnen der Seiten", [source, path, order](Job& job) {
        arrange_pages(source, from_wx(path), order, &job);
        return Success{to_wx(arrange_status(order, from_wx(path))),
                       format("Die Seiten wurden neu angeordnet und gespeichert unter:\n{0}", {path})};
    });
}

void ArrangeTab::on_choose_backs(wxCommandEvent&) {
    const auto chosen = context_.dialogs.choose_files({context_.notebook, to_wx("Datei mit den Rückseiten wählen"),
                                                       to_wx("PDF-Dateien (*.pdf)|*.pdf|Alle Dateien (*)|*"),
                                                       wxString(), wxFD_OPEN | wxFD_FILE_MUST_EXIST,
                                                       context_._start_folder()});
    // An empty list and an empty first name both count as no choice. A backs file chosen earlier
    // then stays in force.
    if (chosen.empty() || chosen.front().empty()) return;
    // on_collate goes by backs_path and not by the text shown, so the two must change together
    // here and in on_forget_backs.
    backs_path = chosen.front();
    backs_display->SetValue(chosen.front());
    context_.status_callback(format("Rückseiten-Datei gewählt: {0}", {file_name_of(chosen.front())}));
}

void ArrangeTab::on_forget_backs(wxCommandEvent&) {
    backs_path.reset();
    backs_display->SetValue(to_wx(NO_BACKS_FILE));
    context_.status_callback(to_wx(NO_BACKS_FILE));
}

void ArrangeTab::on_collate(wxCommandEvent&) {
    if (!context_._require_source()) return;
    // Takes a snapshot of the choices on the tab: source, no backs file yet, whether the backs run
    // forwards, and no blank page added. Later changes to the controls don't reach this run.
    DuplexScan scan{from_wx(context_.current_path), std::nullopt, backs_choice->GetSelection() == 1, false};
    if (backs_path) scan.backs_path = from_wx(*backs_path);
    context_._read_source(
        [this, scan](const std::string& source) -> JobRunner::Finish {
            // The captured scan is const inside this lambda, so a copy is made to take the path
            // handed in. Counting and the later write thus refer to the same file.
            DuplexScan read = scan;
            read.fronts_path = source;
            const int fronts = count_pages(source);
            // Without a backs file the count is 0, and the fronts count covers the whole scan,
            // fronts and backs together. The 0 is therefore no sign of an empty file; backs_path
            // tells the two cases apart.
            const int backs = read.backs_path ? count_pages(*read.backs_path) : 0;
            return [this, read, fronts, backs] { _collate(read, fronts, backs); };
        },
        context_._input_failure("Fehler"));
}

void ArrangeTab::_collate(DuplexScan scan, int front_pages, int back_pages) {
    // A mismatch alone doesn't end the run here. If just the last back is missing, the user may
    // have it filled with a blank page; any other mismatch is left to duplex_order, which refuses
    // it by throwing.
    const auto mismatch = duplex_mismatch(scan, front_pages, back_pages);
    if (mismatch && only_last_back_missing(scan, front_pages, back_pages)) {
        const wxString question = to_wx(*mismatch + " Fehlt nur die Rückseite des letzten Blattes? Dann wird dort "
                                                     "eine leere Seite eingefügt.");
        // "No" is the default button, so a hasty Enter adds no page. Every answer but yes ends the
        // run without writing.
        if (context_.dialogs.show_message(question, to_wx("Leere Rückseite ergänzen?"),
                                          wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
            return;
        // Must be set before duplex_order is called, so that the order allows for the blank page.
        // The scan is a by-value parameter, so the consent holds for this run only and is asked
        // for again next time.
        scan.blank_last_back = true;
    }
    std::vector<int> order;
    try {
        order = duplex_order(scan, front_pages, back_pages);  // refuses what else is off
    } catch (const std::exception& error) {
        // This code runs outside the job given to _report, so the failure has to be caught and
        // reported here; otherwise it would travel up to the main loop's general handler.
        context_._report_failure("Fehler beim Zusammenführen", error);
        return;
    }
    context_.status_callback(to_wx(duplex_preview(scan, order)));
    const wxString path = context_._ask_save_path(to_wx("Zusammengeführten Duplex-Scan speichern als"));
    if (path.empty()) return;
    context_._report("Fehler beim Zusammenführen", [scan, path](Job& job) {
        // The job works from the scan description rather than from the previewed order, and the
        // final status is made from the order that collate_duplex returns.
        const std::vector<int> written = collate_duplex(scan, from_wx(path), &job);
        return Success{to_wx(collate_status(written, from_wx(path))),
                       format("Vorder- und Rückseiten wurden zusammengeführt und gespeichert unter:\n{0}", {path})};
    });
}

}  // namespace ferolin::ui
