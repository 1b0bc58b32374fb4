/*
 * Offers splitting, removing, extracting and rotating pages of the PDF chosen in the shared
 * context. Except for rotating, an action takes two jobs: the first reads the source, its Finish
 * checks the input and asks for the destination on the window's thread, and the second writes the
 * result. Field values are read before the first job and travel onwards in lambda captures, so a
 * later change of a field does not alter an action under way. Each builder must have run before
 * the handlers and helpers that use its controls.
 */
#include "ferolin/ui/page_tabs.h"

#include <algorithm>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_lists.h"
#include "ferolin/operations/page_operations.h"
#include "ferolin/ui/panel_builder.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {

// The callback keeps `this`, so this object must live as long as the context may call it. It also
// needs the spin controls of the extract panel to exist by the time a page count arrives. Without
// a count the range stays as it was; a count of 0 is still a value and is passed on.
PageTabs::PageTabs(ToolContext& context) : context_(context) {
    context.follow_source([this](std::optional<int> pages) {
        if (pages) _fit_extract_range(*pages);
    });
}

wxPanel* PageTabs::_build_split_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro(
        "Zerlegt die ausgewählte PDF-Datei in einzelne Seiten, in Teile mit gleich vielen Seiten oder an ihren "
        "Lesezeichen der obersten Ebene (Kapiteln). Jeder Teil wird als eigene Datei in einem gewählten Ordner "
        "gespeichert.");
    // The order of these entries is a contract: _update_split_controls() and _split_request() go
    // by the index, 0 for single pages, 1 for every N pages, 2 for bookmarks. An entry inserted in
    // between needs both changed.
    split_mode_choice = build.radio("Art der &Trennung:", "Art der Trennung",
                                    {"Jede Seite einzeln", "Alle N Seiten", "An Lesezeichen der obersten Ebene"},
                                    wxRA_SPECIFY_ROWS, "Art der Trennung auswählen",
                                    "Wählen Sie, ob jede Seite eine eigene Datei wird, ob je N Seiten einen Teil "
                                    "bilden, oder ob an jedem Lesezeichen der obersten Ebene ein neuer Teil beginnt, "
                                    "benannt nach dem Lesezeichen.");
    split_mode_choice->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { _update_split_controls(); });
    split_size = build.spin("Seiten &je Teil:", "Seiten je Teil",
                            "Geben Sie ein, wie viele Seiten jeder Teil haben soll; der letzte Teil kann weniger "
                            "haben.",
                            1, 100000, 2);
    // Called once by hand, since the event comes only when the user changes the choice. It must
    // follow the creation of `split_size`, which it enables or disables; with the first entry
    // selected the field starts disabled.
    _update_split_controls();
    split_button = build.action(
        "&Zerlegen und speichern in...", "PDF zerlegen",
        "Fragt nach einem Zielordner und speichert dort jeden Teil der ausgewählten PDF-Datei als eigene Datei.", this,
        &PageTabs::on_split);
    return build.finish();
}

void PageTabs::_update_split_controls() {
    split_size->Enable(split_mode_choice->GetSelection() == 1);
}

// Turns the choice into a request: entry 1 with 5 in the field gives {every_n_pages, 5}. The first
// entry has no case of its own and relies on the default values of SplitRequest, as would a choice
// with nothing selected. The size field is read only for entry 1.
SplitRequest PageTabs::_split_request() const {
    switch (split_mode_choice->GetSelection()) {
        case 1: return {SplitMode::every_n_pages, split_size->GetValue()};
        case 2: return {SplitMode::at_bookmarks, 1};
        default: return {};
    }
}

wxPanel* PageTabs::_build_remove_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro(
        "Entfernt bestimmte Seiten aus der ausgewählten PDF-Datei. Geben Sie die Seitenzahlen ein, getrennt durch "
        "Kommas, Bereiche mit einem Bindestrich. Beispiel: 1,3,5-8");
    // Takes free text. It is parsed only in _remove_pages(), because which numbers are valid
    // depends on the page count of the source.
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
    // Both fields allow only page 1 until _fit_extract_range() learns a page count and widens
    // them.
    extract_start = build.spin("&Erste Seite:", "Erste Seite des zu extrahierenden Bereichs",
                               "Geben Sie die Nummer der ersten Seite ein, die extrahiert werden soll.", 1, 1, 1);
    extract_end = build.spin("&Letzte Seite:", "Letzte Seite des zu extrahierenden Bereichs",
                             "Geben Sie die Nummer der letzten Seite ein, die extrahiert werden soll.", 1, 1, 1);
    // Closes the grid opened above, so that the button is laid out below the two fields and not as
    // a further cell.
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
    // on_rotate() computes the angle from the index of the entry, so the entries must stay in
    // steps of 90 degrees, beginning with 90.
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
    const SplitRequest request = _split_request();
    // The parts are known before the folder is chosen: which files would be replaced, and for
    // a document without bookmarks, that nothing can be split at them.
    context_._read_source(
        [this, request](const std::string& source) -> JobRunner::Finish {
            // An exception from the planning goes to the failure handler below, and the folder
            // dialog never opens.
            auto parts = plan_split(source, request);
            // `source` is a reference parameter, so the Finish takes its own copy to use after
            // this lambda has returned. `this` is only passed along here; the members are used
            // once the Finish runs on the window's thread.
            return [this, source, request, parts] { _split(source, request, parts); };
        },
        [this](const std::exception& error) { context_._report_failure("Fehler beim Zerlegen", error); });
}

// Second half of on_split(). `parts` serves only to count the files that would be replaced; the
// writing job gets the request instead and reports the number of files that split_pdf() returns.
void PageTabs::_split(const std::string& source, const SplitRequest& request, const std::vector<SplitPart>& parts) {
    const bool single_pages = request.mode == SplitMode::each_page;
    const char* kind = single_pages ? "Einzelseiten" : "Teile";
    const wxString folder = context_.dialogs.choose_folder(
        context_.notebook, format("Zielordner für {0} auswählen", {to_wx(single_pages ? "Einzelseiten" : "die Teile")}),
        context_._start_folder());
    if (folder.empty()) return;
    const int existing = count_existing_files(parts, from_wx(folder));
    // The question appears only when at least one name is taken, and a refusal ends the action
    // before the writing job starts.
    if (existing > 0 && !confirm_replace(context_.dialogs,
                                         format("Im Ordner „{0}“ gibt es bereits {1} Datei(en) mit den Namen der {2}. "
                                                "Möchten Sie sie ersetzen?",
                                                {folder, wxString::Format("%d", existing), to_wx(kind)})))
        return;
    // Captures values and not `this`, as the other writing jobs here do: the work runs beside the
    // window and may use only what it was given.
    context_._report("Fehler beim Zerlegen", [source, folder, request, single_pages](Job& job) {
        const auto written = split_pdf(source, from_wx(folder), request, &job);
        const wxString count = wxString::Format("%d", static_cast<int>(written.size()));
        // Both texts take the count as {0} and the folder as {1}, so they can share one argument
        // list; a changed text must keep those positions.
        return Success{to_wx(split_status(request, written, from_wx(folder))),
                       format(single_pages ? "Die Datei wurde in {0} einzelne Seiten zerlegt und im Ordner gespeichert:\n{1}"
                                           : "Die Datei wurde in {0} Teile zerlegt und im Ordner gespeichert:\n{1}",
                              {count, folder})};
    });
}

void PageTabs::on_remove_pages(wxCommandEvent&) {
    if (!context_._require_source()) return;
    const std::string list = from_wx(remove_pages_field->GetValue());
    context_._read_source(
        [this, list](const std::string& source) -> JobRunner::Finish {
            // Counting opens the document, which can take a moment, so it is done in the job and
            // not in the handler.
            const int total = count_pages(source);
            return [this, source, list, total] { _remove_pages(source, list, total); };
        },
        context_._input_failure("Fehler in der Eingabe", remove_pages_field));
}

void PageTabs::_remove_pages(const std::string& source, const std::string& list, int total) {
    std::vector<int> pages;
    // `pages` is filled inside the lambda and may be used only after the check has succeeded. For
    // a document of 10 pages, "1,3,5-8" stands for the six pages 1, 3, 5, 6, 7 and 8. Checking
    // first means that a mistyped list is reported before the user is asked for a path.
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

// Sets the upper limit of both fields without changing what they hold: wx would pull a value above
// the new limit down to it. With 5 pages and the values 3 and 8 the limit becomes 8, so the 8
// stays visible and _extract() can refuse it. With 10 pages and the same values it becomes 10.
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

// Second half of on_extract(). The first page is tested before the last, so when both are wrong
// the first field is named. With 5 pages, 3 to 8 blames the last field; with 0 pages even 1 is too
// high and blames the first.
void PageTabs::_extract(const std::string& source, int start, int end, int total) {
    // Values beyond this document's pages are refused, never moved.
    wxSpinCtrl* faulty = start < 1 || start > total ? extract_start : end < 1 || end > total ? extract_end : nullptr;
    // _input_failure() returns a handler, which is called at once with an error made here. A wrong
    // range is thus reported by the same means as a failed reading of the source.
    if (faulty) return context_._input_failure("Fehler", faulty)(InvalidInputError(invalid_page_range_message(total)));
    // Both values now lie within the document, so the limit becomes exactly `total`, even if a
    // larger value had held it higher before.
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
    // Index 0 gives 90, 1 gives 180 and 2 gives 270 degrees.
    const int angle = 90 * (angle_choice->GetSelection() + 1);
    const wxString path = context_._ask_save_path(to_wx("Gedrehte PDF speichern als"));
    if (path.empty()) return;
    // No reading job comes first, since the angle is valid for any page count. The source path is
    // therefore copied from the context here, on the window's thread, and the job does not see a
    // file chosen later.
    context_._report("Fehler beim Drehen", [source = from_wx(context_.current_path), path, angle](Job& job) {
        rotate_pdf(source, from_wx(path), angle, &job);
        return Success{to_wx(rotate_status(angle, from_wx(path))),
                       format("Die Datei wurde um {0} Grad gedreht und gespeichert unter:\n{1}",
                              {wxString::Format("%d", angle), path})};
    });
}

}  // namespace ferolin::ui
