/*
 * Builds two tabs, one for adding or removing a PDF password and one for showing a file's
 * information and saving a copy with a new title and author, and handles their buttons. The
 * handlers that write a file follow one order: require a chosen source, read the fields, ask for a
 * target path, then give the operation to the context's _report. An empty path means the save
 * dialog was cancelled and ends the handler before anything is written. Showing the information
 * writes no file and therefore needs no target.
 */
#include "ferolin/ui/protection_tabs.h"

#include <string>

#include "ferolin/operations/protection.h"
#include "ferolin/ui/panel_builder.h"
#include "ferolin/ui/text.h"

namespace ferolin::ui {
namespace {

// The password as typed; the caller erases its copy after use. The field keeps it until the
// operation runs: a cancelled save dialog must not make the user type it again.
std::string typed_password(wxTextCtrl* field) {
    return from_wx(field->GetValue());
}

}  // namespace

// Stores only a reference, so the context must outlive this object.
ProtectionTabs::ProtectionTabs(ToolContext& context) : context_(context) {}

// Lays out both boxes and keeps pointers to the controls that the handlers read later, so no
// handler may run before this. The buttons are bound to this object, which must live as long as
// they can be pressed. The access keys after the ampersands (N, V, T and E) differ from each
// other; a further control needs its own letter.
wxPanel* ProtectionTabs::_build_password_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.begin_box("Passwortschutz hinzufügen");
    encrypt_password = build.field(
        "&Neues Passwort:", "Neues Passwort für die PDF-Datei",
        "Geben Sie das Passwort ein, mit dem die PDF-Datei beim Oeffnen geschützt werden soll.", wxString(),
        wxTE_PASSWORD);
    encrypt_button = build.button("&Verschlüsseln und speichern als...", "PDF-Datei mit Passwort verschlüsseln",
                                  "Verschlüsselt die ausgewählte PDF-Datei mit dem eingegebenen Passwort und fragt "
                                  "anschließend nach einem Speicherort.",
                                  this, &ProtectionTabs::on_encrypt);
    build.end();
    build.begin_box("Passwortschutz entfernen");
    decrypt_password = build.field(
        "Ak&tuelles Passwort:", "Aktuelles Passwort der PDF-Datei",
        "Geben Sie das aktuelle Passwort der PDF-Datei ein, um den Passwortschutz zu entfernen.", wxString(),
        wxTE_PASSWORD);
    decrypt_button = build.button("Passwortschutz &entfernen und speichern als...",
                                  "Passwortschutz der PDF-Datei entfernen",
                                  "Entfernt den Passwortschutz der ausgewählten PDF-Datei, sofern das eingegebene "
                                  "Passwort korrekt ist, und fragt anschließend nach einem Speicherort.",
                                  this, &ProtectionTabs::on_decrypt);
    build.end();
    return build.finish();
}

wxPanel* ProtectionTabs::_build_info_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    info_button = build.button(
        "&Informationen anzeigen", "Informationen zur PDF-Datei anzeigen",
        "Zeigt Seitenzahl, Titel, Autor und Verschlüsselungsstatus der ausgewählten PDF-Datei an.", this,
        &ProtectionTabs::on_show_info);
    // Read-only instead of disabled, so the text can still be reached with the keyboard and
    // copied.
    info_display = build.display("Angezeigte Informationen zur PDF-Datei",
                                 "Zeigt die ermittelten Informationen zur PDF-Datei als Text an.", wxString(),
                                 wxTE_READONLY | wxTE_MULTILINE, 100);
    build.begin_box("Metadaten aendern");
    title_field = build.field("&Titel:", "Neuer Titel der PDF-Datei", "Geben Sie den neuen Titel der PDF-Datei ein.");
    author_field =
        build.field("A&utor:", "Neuer Autor der PDF-Datei", "Geben Sie den neuen Autor der PDF-Datei ein.");
    meta_button = build.button("&Metadaten speichern als...", "Geänderte Metadaten speichern",
                               "Speichert eine Kopie der PDF-Datei mit dem eingegebenen Titel und Autor an einem "
                               "gewählten Speicherort.",
                               this, &ProtectionTabs::on_save_metadata);
    build.end();
    return build.finish();
}

void ProtectionTabs::on_encrypt(wxCommandEvent&) {
    if (!context_._require_source()) return;
    // Asked of the control itself, before a copy of the password exists.
    if (encrypt_password->IsEmpty()) return context_._hint("Bitte ein Passwort eingeben.", encrypt_password);
    std::string password = typed_password(encrypt_password);
    // Declared after the string and so destroyed before it, on the early returns below as well.
    const SecretEraser eraser(password);
    // Comes before the save dialog, so a password that check_new_password refuses does not first
    // cost the user the choice of a file. _check_input shows the reason and puts the focus back on
    // the field.
    if (!context_._check_input("Fehler in der Eingabe", [&] { check_new_password(password); }, encrypt_password))
        return;
    const wxString path = context_._ask_save_path(to_wx("Verschlüsselte PDF speichern als"));
    if (path.empty()) return;
    // Used once and kept nowhere, not even in the field, whatever comes of it.
    encrypt_password->Clear();
    context_._report("Fehler beim Verschlüsseln", [&] {
        encrypt_pdf(from_wx(context_.current_path), from_wx(path), password);
        return Success{to_wx(encrypt_status(from_wx(path))),
                       format("Die Datei wurde verschlüsselt und gespeichert unter:\n{0}", {path})};
    });
}

// Has the same course as on_encrypt but checks no input: the text goes to decrypt_pdf as typed.
void ProtectionTabs::on_decrypt(wxCommandEvent&) {
    if (!context_._require_source()) return;
    std::string password = typed_password(decrypt_password);
    const SecretEraser eraser(password);
    const wxString path = context_._ask_save_path(to_wx("Entschlüsselte PDF speichern als"));
    if (path.empty()) return;
    // After the dialog, so that cancelling keeps the text, but before the operation, so a password
    // that turns out to be wrong has to be typed again.
    decrypt_password->Clear();
    context_._report("Fehler beim Entschlüsseln", [&] {
        decrypt_pdf(from_wx(context_.current_path), from_wx(path), password);
        return Success{to_wx(decrypt_status(from_wx(path))),
                       format("Der Passwortschutz wurde entfernt. Datei gespeichert unter:\n{0}", {path})};
    });
}

// Does not go through _report, because success is shown in the tab's own text field and needs no
// message box, only a status.
void ProtectionTabs::on_show_info(wxCommandEvent&) {
    if (!context_._require_source()) return;
    const std::string source = from_wx(context_.current_path);
    try {
        // The text is complete before SetValue is called: if reading fails, the display keeps what
        // it showed before.
        info_display->SetValue(to_wx(pdf_info_text(get_pdf_info(source), source)));
        context_.status_callback(to_wx("Informationen angezeigt."));
    } catch (const std::exception& error) {
        context_._report_failure("Fehler beim Lesen der Informationen", error);
    }
}

void ProtectionTabs::on_save_metadata(wxCommandEvent&) {
    if (!context_._require_source()) return;
    // Title and author are passed on as typed, neither trimmed nor refused when empty.
    const std::string title = from_wx(title_field->GetValue());
    const std::string author = from_wx(author_field->GetValue());
    const wxString path = context_._ask_save_path(to_wx("PDF mit neuen Metadaten speichern als"));
    if (path.empty()) return;
    context_._report("Fehler beim Speichern der Metadaten", [&] {
        set_pdf_metadata(from_wx(context_.current_path), from_wx(path), title, author);
        return Success{to_wx(metadata_status(from_wx(path))),
                       format("Die Metadaten wurden geändert. Datei gespeichert unter:\n{0}", {path})};
    });
}

}  // namespace ferolin::ui
