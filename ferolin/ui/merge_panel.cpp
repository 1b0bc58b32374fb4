/*
 * Lets the user gather PDF files in a chosen order and joins them into one new file. The
 * constructor hands the texts in PDF_LIST to the file list, which keeps the chosen files in
 * `paths`; that order becomes the order of the result. A press of the button checks the number of
 * files and asks for a path on the window's thread, then passes copies of both to a job, so the
 * merging itself never reads the panel.
 */
#include "ferolin/operations/merging.h"
#include "ferolin/ui/merge_panel.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/ui/text.h"
#include "ferolin/ui/tool_context.h"

namespace ferolin::ui {
namespace {

constexpr const char* PDF_WILDCARD = "PDF-Dateien (*.pdf)|*.pdf";

// The "&" marks the Alt letter of a control. The letters l, h, e, o, u and r here and z on the
// merge button are all different; if two controls shared one, Alt with it would only move the
// focus between them instead of pressing a button. Designated initializers must follow the member
// order of FileListTexts, or this does not compile.
const FileListTexts PDF_LIST = {
    .list = {"&Liste der PDF-Dateien in Reihenfolge:", "Liste der PDF-Dateien in Reihenfolge",
             "Enthält die ausgewählten PDF-Dateien in der Reihenfolge, in der sie zusammengefügt werden. Mit den "
             "Schaltflächen Nach oben und Nach unten kann die Reihenfolge geändert werden."},
    .add = {"PDF &hinzufügen...", "PDF-Datei hinzufügen",
            "Öffnet einen Dialog, um eine oder mehrere PDF-Dateien zur Liste hinzuzufügen."},
    .remove = {"&Entfernen", "Ausgewählte Datei aus Liste entfernen",
               "Entfernt die in der Liste markierte PDF-Datei aus der Liste."},
    .up = {"Nach &oben", "Markierte Datei in der Liste nach oben verschieben",
           "Verschiebt die markierte Datei eine Position nach oben in der Reihenfolge."},
    .down = {"Nach &unten", "Markierte Datei in der Liste nach unten verschieben",
             "Verschiebt die markierte Datei eine Position nach unten in der Reihenfolge."},
    .clear = {"Liste lee&ren", "Gesamte Liste leeren", "Entfernt alle Dateien aus der Liste."},
    .dialog_message = "PDF-Dateien auswählen",
    .wildcard = PDF_WILDCARD,
    .added = "{0} Datei(en) zur Liste hinzugefügt.",
    .none_marked = "Bitte zuerst eine Datei in der Liste markieren.",
    .removed = "Datei entfernt: {0}",
    .moved_up = "Datei nach oben verschoben.",
    .moved_down = "Datei nach unten verschoben.",
    .cleared = "Liste geleert.",
};

}  // namespace

// `files` is declared before `status_callback` in the class, so it is initialised first and
// receives `status` while that still holds the callback. With the declarations swapped, the list
// would get a moved-from callback.
MergePanel::MergePanel(wxWindow* parent, StatusCallback status, Dialogs& dialogs, JobRunner& jobs)
    : wxScrolled<wxPanel>(parent),
      files(PDF_LIST, status, dialogs),
      status_callback(std::move(status)),
      dialogs_(dialogs),
      jobs_(jobs) {
    // A wxScrolled window does not scroll in a direction whose rate is zero, so both need a step
    // here.
    SetScrollRate(10, 10);
    PanelBuilder build(this, &jobs);
    build.intro(
        "Wählen Sie mehrere PDF-Dateien aus. Die Reihenfolge in der Liste bestimmt die Reihenfolge im "
        "Ergebnis: die erste Datei in der Liste wird zuerst eingefügt, die zweite Datei wird direkt "
        "darunter angehängt, und so weiter.",
        640);
    files.build(build);
    merge_button = build.action("PDF-Dateien &zusammenfügen...", "PDF-Dateien zusammenfügen und speichern",
                                "Fügt alle Dateien aus der Liste in der angezeigten Reihenfolge zu einer einzigen "
                                "PDF-Datei zusammen und fragt nach einem Speicherort.",
                                this, &MergePanel::on_merge);
    build.finish();
}

void MergePanel::on_merge(wxCommandEvent&) {
    // Counts the entries of the list: none or one leaves nothing to join, and two are enough.
    if (files.paths.size() < 2) {
        dialogs_.show_message(
            to_wx("Bitte mindestens zwei PDF-Dateien zur Liste hinzufügen, bevor sie zusammengefügt werden."),
            to_wx("Hinweis"), wxOK | wxICON_INFORMATION);
        return;
    }
    const wxString path = ask_output_path(dialogs_,
                                          {this, to_wx("Zusammengefügte PDF speichern als"), to_wx(PDF_WILDCARD),
                                           wxString(), wxFD_SAVE, files.start_folder()},
                                          ".pdf");
    // An empty path ends the action before any job starts, so nothing is written and the list
    // stays as it is.
    if (path.empty()) return;
    // `inputs` is converted here, on the window's thread, because the work must not touch a window
    // or its members. It also fixes the order: the job merges the list as it was at this moment.
    run_reported(
        jobs_, dialogs_, status_callback, "Fehler beim Zusammenfügen",
        [inputs = from_wx(files.paths), path](Job& job) {
            // Receives the job so that it can be told to stop. The success texts are built only
            // after this returns; an exception skips them.
            merge_pdfs(inputs, from_wx(path), &job);
            return Success{to_wx(merge_status(inputs.size(), from_wx(path))),
                           format("Die PDF-Dateien wurden erfolgreich zusammengefügt und gespeichert unter:\n{0}",
                                  {path})};
        },
        "Beim Zusammenfügen ist ein Fehler aufgetreten:");
}

}  // namespace ferolin::ui
