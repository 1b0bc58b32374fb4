// Password protection and document information with qpdf: protect, unprotect, report, and
// write a copy with a new title and author. Each output is the whole document, with its
// bookmarks, tags, forms, attachments and metadata, changed only as the operation says.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "ferolin/base/job.h"

namespace ferolin {

struct PdfInfo {
    // The page count, or "unbekannt (passwortgeschützt)".
    std::variant<int, std::string> pages;
    std::string title;   // or "(kein Titel hinterlegt)", or "unbekannt"
    std::string author;  // or "(kein Autor hinterlegt)", or "unbekannt"
    bool encrypted = false;         // needs a password to open
    bool owner_restricted = false;  // opens without one, but an owner password restricts it
    // Pages that show images and no text at all (scans text recognition can read), when known.
    std::optional<int> scanned_pages;
};

// The password encryption uses at most 127 bytes of a password (AES-256 with revision 6).
inline constexpr std::size_t MAX_PASSWORD_BYTES = 127;

// Refuses a password that could not be kept whole (longer than MAX_PASSWORD_BYTES, or holding
// a null character) with InvalidInputError: a file protected with it could not be opened.
void check_new_password(const std::string& password);
// "Das Passwort ist zu lang: höchstens 127 Bytes."
std::string password_too_long_message();

// Overwrites the secret's bytes when it goes out of scope, so that no copy of a password stays
// in memory after use.
class SecretEraser {
public:
    explicit SecretEraser(std::string& secret) : secret_(secret) {}
    ~SecretEraser();
    SecretEraser(const SecretEraser&) = delete;
    SecretEraser& operator=(const SecretEraser&) = delete;

private:
    std::string& secret_;
};

// Writes a copy protected with AES-256 (revision 6). Without an owner password the owner
// password is the user password. Refuses an input that needs a password to open with
// ProtectedFileError("Datei ist bereits passwortgeschützt."); one that anyone can open is
// protected anew, and the owner password it had goes: returns whether it had one.
bool encrypt_pdf(const std::string& input_path, const std::string& output_path, const std::string& user_password,
                 const std::optional<std::string>& owner_password = std::nullopt, Job* job = nullptr);


// Writes an unprotected copy. The password may be the user or the owner password; files of
// revisions 2 to 4 also open when their password was stored in PDFDocEncoding. A password
// that opens neither way gives InvalidInputError("Das Passwort ist falsch."). An unprotected
// source is copied whatever the password. Returns whether there was a protection to remove.
bool decrypt_pdf(const std::string& input_path, const std::string& output_path, const std::string& password,
                 Job* job = nullptr);

// Reports an encrypted file without trying any password.
PdfInfo get_pdf_info(const std::string& input_path);

// Writes a copy with `title` and `author` in the document information and, where the file has
// one, its XMP packet; the other entries stay.
bool set_pdf_metadata(const std::string& input_path, const std::string& output_path, const std::string& title,
                      const std::string& author, Job* job = nullptr);

// `text` with line breaks and tabs as spaces and other control characters as visible escapes
// ("\x1B"): a title cannot forge lines of the report or drive a terminal.
std::string shown_plainly(const std::string& text);

// The five lines that the window and the CLI show: "Datei: …\nSeitenzahl: …\nTitel: …\n
// Autor: …\nPasswortgeschützt: Ja|Nein", the file named without its folder.
std::string pdf_info_text(const PdfInfo& info, const std::string& input_path);

// "Erfolg: Datei verschlüsselt …"; `replaced_owner` adds that the file's former owner password
// and its restrictions no longer apply.
std::string encrypt_status(const std::string& output_path, bool replaced_owner = false);
// "Erfolg: Passwortschutz entfernt, …", or for a file that had none, that it was copied unchanged.
std::string decrypt_status(const std::string& output_path, bool was_protected = true);
std::string metadata_status(const std::string& output_path);

}  // namespace ferolin
