/*
 * Builds the tab that puts a password on a PDF or takes it off, and runs both operations as jobs
 * through the shared ToolContext. Both handlers take the same path: require a source file, copy
 * the password out of its field, ask for a save path, clear the field, then hand a closure to
 * _report. The panel has to be built before a handler runs, since the handlers read the fields it
 * creates. The password exists as a handler's local copy and as a separate copy owned by the job,
 * each with its own eraser.
 */
#include "ferolin/ui/password_tab.h"

#include <memory>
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

// A copy of the password that lives as long as the job that needs it, and is erased with it.
std::shared_ptr<std::string> held_for_job(const std::string& password) {
    // Copies of the job's closure share this one string, so the deleter runs once, when the last
    // of them is gone.
    return std::shared_ptr<std::string>(new std::string(password), [](std::string* secret) {
        { const SecretEraser eraser(*secret); }
        // The inner block has already ended the eraser's life here; in the same scope as the
        // delete, its destructor would run afterwards, on a freed string.
        delete secret;
    });
}

}  // namespace

PasswordTab::PasswordTab(ToolContext& context) : context_(context) {}

wxPanel* PasswordTab::_build_password_panel(wxWindow* parent) {
    auto build = PanelBuilder::tool_tab(parent, context_);
    build.begin_box("Passwortschutz hinzufügen");
    encrypt_password = build.field(
        "&Neues Passwort:", "Neues Passwort für die PDF-Datei",
        "Geben Sie das Passwort ein, mit dem die PDF-Datei beim Öffnen geschützt werden soll.", wxString(),
        wxTE_PASSWORD);
    // The button keeps a plain pointer to this object, so the tab object must outlive the panel.
    // The handler is entered only after action() has found no other job running.
    encrypt_button = build.action("&Verschlüsseln und speichern als...", "PDF-Datei mit Passwort verschlüsseln",
                                  "Verschlüsselt die ausgewählte PDF-Datei mit dem eingegebenen Passwort und fragt "
                                  "anschließend nach einem Speicherort.",
                                  this, &PasswordTab::on_encrypt);
    // Without this end() the second box would be nested in the first instead of standing below it.
    build.end();
    build.begin_box("Passwortschutz entfernen");
    decrypt_password = build.field(
        "Ak&tuelles Passwort:", "Aktuelles Passwort der PDF-Datei",
        "Geben Sie das aktuelle Passwort der PDF-Datei ein, um den Passwortschutz zu entfernen.", wxString(),
        wxTE_PASSWORD);
    decrypt_button = build.action("Passwortschutz &entfernen und speichern als...",
                                  "Passwortschutz der PDF-Datei entfernen",
                                  "Entfernt den Passwortschutz der ausgewählten PDF-Datei, sofern das eingegebene "
                                  "Passwort korrekt ist, und fragt anschließend nach einem Speicherort.",
                                  this, &PasswordTab::on_decrypt);
    build.end();
    return build.finish();
}

void PasswordTab::on_encrypt(wxCommandEvent&) {
    if (!context_._require_source()) return;
    if (encrypt_password->IsEmpty()) return context_._hint("Bitte ein Passwort eingeben.", encrypt_password);
    std::string password = typed_password(encrypt_password);
    // Declared after the password, so it is destroyed first and covers each return below,
    // including a failed check or a cancelled dialog.
    const SecretEraser eraser(password);
    if (!context_._check_input("Fehler in der Eingabe", [&] { check_new_password(password); }, encrypt_password))
        return;
    const wxString path = context_._ask_save_path(to_wx("Verschlüsselte PDF speichern als"));
    if (path.empty()) return;
    // Used once and kept nowhere, not even in the field, whatever comes of it.
    encrypt_password->Clear();
    // The closure captures values only: the local password is erased when this handler returns,
    // and current_path is read now, not when the job runs.
    context_._report("Fehler beim Verschlüsseln",
                     [source = from_wx(context_.current_path), path, secret = held_for_job(password)](Job& job) {
        const bool replaced_owner = encrypt_pdf(source, from_wx(path), *secret, std::nullopt, &job);
        return Success{to_wx(encrypt_status(from_wx(path), replaced_owner)),
                       format(replaced_owner ? "Die Datei wurde verschlüsselt und gespeichert unter:\n{0}\n\nDas "
                                               "bisherige Besitzerpasswort und seine Einschränkungen gelten nicht mehr."
                                             : "Die Datei wurde verschlüsselt und gespeichert unter:\n{0}",
                              {path})};
    });
}

void PasswordTab::on_decrypt(wxCommandEvent&) {
    if (!context_._require_source()) return;
    // An empty password is let through, unlike in on_encrypt, because the source may have no
    // protection at all.
    std::string password = typed_password(decrypt_password);
    const SecretEraser eraser(password);
    const wxString path = context_._ask_save_path(to_wx("Entschlüsselte PDF speichern als"));
    if (path.empty()) return;
    decrypt_password->Clear();
    context_._report("Fehler beim Entschlüsseln",
                     [source = from_wx(context_.current_path), path, secret = held_for_job(password)](Job& job) {
        // False means there was nothing to remove: the output is still saved, and the message says
        // the file was unprotected.
        const bool was_protected = decrypt_pdf(source, from_wx(path), *secret, &job);
        return Success{to_wx(decrypt_status(from_wx(path), was_protected)),
                       format(was_protected ? "Der Passwortschutz wurde entfernt. Datei gespeichert unter:\n{0}"
                                            : "Die Datei war nicht passwortgeschützt. Sie wurde unverändert "
                                              "gespeichert unter:\n{0}",
                              {path})};
    });
}

}  // namespace ferolin::ui
