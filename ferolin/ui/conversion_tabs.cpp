/*
 * Converts between PDF and other formats in three tabs: pages to image files, image files to one
 * PDF, and text to a TXT file. The handlers share one pattern: check what is needed, ask for the
 * target, then hand a job with copied inputs to _report, which gets back a Success with a status
 * and a message. An empty answer to the target question ends the handler before any work. The
 * image list is the exception on the input side: it is kept by the images member and needs no
 * source file.
 */
#include "ferolin/operations/image_pdf.h"
#include "ferolin/ui/conversion_tabs.h"

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/conversions.h"
#include "ferolin/ui/panel_builder.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {
namespace {

// Supplies all wording for the image list, whose behaviour lives in the images member. The named
// initialisers must follow the order in which FileListTexts declares its fields, or the code won't
// compile. The {0} marks stand for a count in the added text and for the removed item in the
// removed text, so rewording must keep them.
const FileListTexts IMAGE_LIST = {
    .list = {"&Liste der Bilddateien in Reihenfolge:", "Liste der Bilddateien in Reihenfolge",
             "Enthält die ausgewählten Bilddateien in der Reihenfolge, in der sie als Seiten in die neue PDF-Datei "
             "übernommen werden."},
    .add = {"Bilder hin&zufügen...", "Bilddateien hinzufügen",
            "Öffnet einen Dialog, um eine oder mehrere Bilddateien zur Liste hinzuzufügen (PNG, JPG, BMP, TIFF)."},
    .remove = {"Ent&fernen", "Ausgewähltes Bild aus Liste entfernen",
               "Entfernt die in der Liste markierte Bilddatei aus der Liste."},
    .up = {"Nach o&ben", "Markiertes Bild in der Liste nach oben verschieben",
           "Verschiebt die markierte Bilddatei eine Position nach oben."},
    .down = {"Nach u&nten", "Markiertes Bild in der Liste nach unten verschieben",
             "Verschiebt die markierte Bilddatei eine Position nach unten."},
    .clear = {"Liste le&eren", "Gesamte Bilderliste leeren", "Entfernt alle Bilder aus der Liste."},
    .dialog_message = "Bilddateien auswählen",
    .wildcard = "Bilddateien (*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff)|*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff",
    .added = "{0} Bild(er) zur Liste hinzugefügt.",
    .none_marked = "Bitte zuerst ein Bild in der Liste markieren.",
    .removed = "Bild entfernt: {0}",
    .moved_up = "Bild nach oben verschoben.",
    .moved_down = "Bild nach unten verschoben.",
    .cleared = "Bilderliste geleert.",
};

}  // namespace

// The list gets the context's own status callback and dialogs, so its messages take the same route
// as those of the tabs.
ConversionTabs::ConversionTabs(ToolContext& context)
    : images(IMAGE_LIST, context.status_callback, context.dialogs), context_(context) {}

wxPanel* ConversionTabs::_build_pdf_to_image_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro(
        "Wandelt jede Seite der ausgewählten PDF-Datei in eine eigene Bilddatei um (PNG oder JPG) und speichert alle "
        "Bilder in einem gewählten Zielordner.");
    // on_pdf_to_image treats position 0 as PNG and everything else as JPG. A third format added
    // here would be exported as JPG until that handler is changed too.
    image_format_choice = build.radio("&Bildformat:", "Bildformat", {"PNG", "JPG"}, wxRA_SPECIFY_COLS,
                                      "Bildformat für den Export auswählen",
                                      "Wählen Sie, in welchem Bildformat die Seiten gespeichert werden sollen: PNG "
                                      "(verlustfrei) oder JPG (kleinere Dateien).");
    pdf_to_image_button = build.action("PDF zu Bildern e&xportieren...", "PDF-Seiten als Bilddateien exportieren",
                                       "Fragt nach einem Zielordner und speichert dort jede Seite der ausgewählten "
                                       "PDF-Datei als eigene Bilddatei.",
                                       this, &ConversionTabs::on_pdf_to_image);
    return build.finish();
}

wxPanel* ConversionTabs::_build_image_to_pdf_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro(
        "Fügt mehrere Bilddateien in frei wählbarer Reihenfolge zu einer einzigen PDF-Datei zusammen, eine Seite je "
        "Bild. Diese Liste ist unabhängig von der Quelldatei oben.");
    // Adds the list and its buttons between the introduction and the action button; the order of
    // the calls is the order in which the controls are created, and with it the default tab order.
    images.build(build);
    image_to_pdf_button = build.action("Zu &PDF zusammenfügen...", "Bilder zu PDF-Datei zusammenfügen",
                                       "Fügt alle Bilder aus der Liste in der angezeigten Reihenfolge zu einer "
                                       "einzigen PDF-Datei zusammen und fragt nach einem Speicherort.",
                                       this, &ConversionTabs::on_image_to_pdf);
    return build.finish();
}

wxPanel* ConversionTabs::_build_text_extract_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.intro(
        "Extrahiert den gesamten Text der ausgewählten PDF-Datei und speichert ihn als einfache TXT-Datei. Jede Seite "
        "wird durch eine Trennzeile mit der jeweiligen Seitenzahl gekennzeichnet.");
    // Offered only where text recognition is there.
    if (capabilities().ocr)
        read_scans_check = build.check("&Gescannte Seiten mit Texterkennung lesen", "Gescannte Seiten mit Texterkennung lesen",
                                       "Liest Seiten ohne Text, etwa gescannte Briefe, mit der Texterkennung, damit "
                                       "auch ihr Text in der TXT-Datei steht.",
                                       true);
    text_extract_button = build.action("Text als &TXT-Datei exportieren...", "Text der PDF-Datei als TXT-Datei exportieren",
                                       "Liest den gesamten Text der ausgewählten PDF-Datei aus und speichert ihn als "
                                       "TXT-Datei an einem gewählten Speicherort.",
                                       this, &ConversionTabs::on_extract_text);
    return build.finish();
}

void ConversionTabs::on_pdf_to_image(wxCommandEvent&) {
    if (!context_._require_source()) return;
    // Checked before the folder question, so nobody picks a target for an export that can't run.
    if (!context_._require_components({{capabilities().mupdf, MUPDF_BUILT_IN, "MuPDF"}})) return;
    // One key drives the whole export: it selects the extension passed to the folder question, the
    // format written by the job and the wording of the status. With the second entry selected it
    // is "jpg", and the extension is ".jpg".
    const std::string key = image_format_choice->GetSelection() == 0 ? "png" : "jpg";
    const wxString folder = context_._ask_page_folder("Zielordner für Bilddateien auswählen",
                                                      key == "png" ? ".png" : ".jpg", "Seitenbilder");
    if (folder.empty()) return;
    context_._report("Fehler beim Exportieren als Bild",
                     [source = from_wx(context_.current_path), folder, key](Job& job) {
        const ExportedImages exported = pdf_to_images(source, from_wx(folder), key, 150, &job);
        // The note on damaged images is joined on without a separator, so any space or line break
        // before it has to come from the note itself.
        return Success{to_wx(images_status(exported, key, from_wx(folder))),
                       format("{0} Seite(n) wurden als Bilder gespeichert im Ordner:\n{1}",
                              {wxString::Format("%d", exported.pages), folder}) +
                           to_wx(damaged_images_note(exported.damaged_images))};
    });
}

void ConversionTabs::on_image_to_pdf(wxCommandEvent&) {
    // There is no source check here, because the pages come from the list alone.
    if (!context_._require_components({{capabilities().imaging, VIPS_BUILT_IN, "libvips"}})) return;
    // An empty list is refused before the save dialog. The hint is given the add button, the
    // control that remedies the situation. Returning the call is allowed because both functions
    // return void.
    if (images.paths.empty())
        return context_._hint("Bitte mindestens ein Bild zur Liste hinzufügen.", images.add_button);
    const wxString path = context_._ask_save_path(to_wx("PDF aus Bildern speichern als"));
    if (path.empty()) return;
    // The paths are converted into a separate list for the job, so adding, moving or removing
    // entries while it runs changes neither the pages nor their order.
    context_._report("Fehler beim Erstellen der PDF aus Bildern", [image_paths = from_wx(images.paths), path](Job& job) {
        const int count = images_to_pdf(image_paths, from_wx(path), &job);
        return Success{
            to_wx(from_images_status(count, from_wx(path))),
            format("Die Bilder wurden zu einer PDF-Datei zusammengefügt und gespeichert unter:\n{0}", {path})};
    });
}

void ConversionTabs::on_extract_text(wxCommandEvent&) {
    if (!context_._require_source()) return;
    const wxString path =
        context_._ask_output_file(to_wx("Text speichern als"), "Textdateien (*.txt)|*.txt", ".txt");
    if (path.empty()) return;
    // The checkbox is created only where text recognition is available, so the pointer has to be
    // tested before its value is read. Without the box the answer is false, and scanned pages are
    // not read by recognition.
    const bool read_scans = read_scans_check && read_scans_check->GetValue();
    context_._report("Fehler beim Extrahieren des Texts",
                     [source = from_wx(context_.current_path), path, read_scans](Job& job) {
        // The result counts pages in several ways, which the message below uses: all pages, those
        // read by recognition, and those left without text.
        const ExtractedText text = extract_text_from_pdf(source, from_wx(path), &job, read_scans);
        wxString message = format("Der Text wurde aus {0} Seite(n) extrahiert und gespeichert unter:\n{1}",
                                  {wxString::Format("%d", text.pages), path});
        // Both sentences are optional and independent. A file whose pages all have their own text
        // gets just the first sentence, while a mixed scan can get all three, each on a new line.
        if (text.recognized) message += "\n" + to_wx(recognized_pages_sentence(text));
        if (text.without_text) message += "\n" + to_wx(pages_without_text_sentence(text));
        return Success{to_wx(text_status(text, from_wx(path))), message};
    });
}

}  // namespace ferolin::ui
