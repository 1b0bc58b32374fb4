#include "ferolin/operations/protection.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <vector>

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include "ferolin/base/paths.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/platform/system.h"
#include "ferolin/qpdf/pread_input.h"
#include "ferolin/qpdf/qpdf_input.h"
#include "ferolin/qpdf/xmp.h"
#ifdef FEROLIN_WITH_MUPDF
#include "ferolin/mupdf/mupdf_document.h"
#endif

namespace ferolin {
namespace {

constexpr const char* WRONG_PASSWORD = "Das Passwort ist falsch.";
constexpr const char* UNKNOWN = "unbekannt";

// Opens `path` with `password`, or returns nothing when the password does not open it.
std::unique_ptr<QPDF> open_with(const std::string& path, const std::string& password) {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    bool wrong_password = false;
    reading(path, [&] {
        try {
            pdf->processInputSource(std::make_shared<PreadInputSource>(path), password.c_str());
        } catch (const QPDFExc& error) {
            if (error.getErrorCode() != qpdf_e_password) throw;
            wrong_password = true;
        }
    });
    if (wrong_password) return nullptr;
    return pdf;
}

// The standard security handler's revision, or 0 for an unencrypted document.
int revision_of(QPDF& pdf) {
    int revision = 0, permissions = 0;
    return pdf.isEncrypted(revision, permissions) ? revision : 0;
}

// Revisions 2 to 4 keep passwords as bytes, which older writers took from PDFDocEncoding.
std::optional<std::string> pdf_doc_form(const std::string& utf8) {
    std::string encoded;
    if (!QUtil::utf8_to_pdf_doc(utf8, encoded, '?') || encoded == utf8) return std::nullopt;
    return encoded;
}

std::string text_entry(QPDFObjectHandle info, const char* key, const char* absent) {
    QPDFObjectHandle value = info.getKey(key);
    if (!value.isString() || value.getUTF8Value().empty()) return absent;
    return value.getUTF8Value();
}

void refuse_nul(const std::string& password, const char* message) {
    // The library takes passwords as C strings; a cut-off password would not be the one typed.
    if (password.find('\0') != std::string::npos) throw InvalidInputError(message);
}

// The time now, as PDF dates and XMP write it.
std::pair<std::string, std::string> dates_now() {
    const std::time_t now = std::time(nullptr);
    const std::tm utc = utc_time(now);
    char pdf[32], xmp[32];
    std::strftime(pdf, sizeof pdf, "D:%Y%m%d%H%M%SZ", &utc);
    std::strftime(xmp, sizeof xmp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return {pdf, xmp};
}

// Title and author into the document information and, where the file has one, into its XMP
// packet, both with the modification date; the other entries stay.
void write_title_and_author(QPDF& pdf, const std::string& title, const std::string& author) {
    const auto [pdf_date, xmp_date] = dates_now();
    auto trailer = pdf.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (!info.isDictionary()) {
        info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    // Text strings: PDFDocEncoding where it holds every letter, else UTF-16BE with its mark.
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
    info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(author));
    info.replaceKey("/ModDate", QPDFObjectHandle::newString(pdf_date));
    auto metadata = pdf.getRoot().getKey("/Metadata");
    if (!metadata.isStream()) return;
    auto packet = metadata.getStreamData(qpdf_dl_all);
    metadata.replaceStreamData(updated_xmp(std::string(reinterpret_cast<const char*>(packet->getBuffer()), packet->getSize()), title, author, xmp_date), QPDFObjectHandle::newNull(),
                               QPDFObjectHandle::newNull());
}

}  // namespace

void check_new_password(const std::string& password) {
    refuse_nul(password, "Ein Passwort darf kein Nullzeichen enthalten.");
    if (password.size() > MAX_PASSWORD_BYTES) throw InvalidInputError(password_too_long_message());
}

std::string password_too_long_message() {
    return "Das Passwort ist zu lang: höchstens " + std::to_string(MAX_PASSWORD_BYTES) + " Bytes.";
}

SecretEraser::~SecretEraser() {
    if (!secret_.empty()) erase_securely(secret_.data(), secret_.size());
    secret_.clear();
}

bool encrypt_pdf(const std::string& input_path, const std::string& output_path, const std::string& user_password,
                 const std::optional<std::string>& owner_password, Job* job) {
    const std::string& owner = owner_password && !owner_password->empty() ? *owner_password : user_password;
    check_new_password(user_password);
    check_new_password(owner);
    constexpr const char* ALREADY_PROTECTED = "Datei ist bereits passwortgeschützt.";
    // A file anyone can open gets the new protection; an owner password it had goes with it.
    auto source = open_unprotected_pdf(input_path, ALREADY_PROTECTED);
    pages_of(*source, input_path);
    const bool replaced_owner = source->isEncrypted();
    write_pdf(*source, output_path, [&](QPDFWriter& writer) {
        writer.setR6EncryptionParameters(user_password.c_str(), owner.c_str(), true, true, true, true, true, true,
                                         qpdf_r3p_full, true);
    }, user_password, nullptr, job);
    return replaced_owner;
}

bool decrypt_pdf(const std::string& input_path, const std::string& output_path, const std::string& password,
                 Job* job) {
    refuse_nul(password, WRONG_PASSWORD);
    require_regular_input(input_path);
    auto source = open_with(input_path, password);
    if (!source) {
        auto older_form = pdf_doc_form(password);
        if (older_form) source = open_with(input_path, *older_form);
        // Only the older revisions read passwords that way.
        if (source && revision_of(*source) >= 5) source.reset();
    }
    if (!source) throw InvalidInputError(WRONG_PASSWORD);
    pages_of(*source, input_path);
    const bool was_protected = source->isEncrypted();
    write_pdf(*source, output_path, [](QPDFWriter& writer) { writer.setPreserveEncryption(false); }, "", nullptr, job);
    return was_protected;
}

namespace {

// Whether `page` shows images and cannot show text: an image in its resources (or in those of
// the forms it draws), and no font anywhere there. Read from the resources alone, which costs
// no content parsing, so that a document of thousands of pages is looked at in an instant.
bool scanned_without_text(QPDFPageObjectHelper page) {
    bool image = false;
    std::vector<QPDFObjectHandle> pending{page.getAttribute("/Resources", false)};
    std::set<QPDFObjGen> seen;
    for (int budget = 1000; !pending.empty() && budget > 0; --budget) {
        QPDFObjectHandle resources = pending.back();
        pending.pop_back();
        if (!resources.isDictionary()) continue;
        QPDFObjectHandle fonts = resources.getKey("/Font");
        if (fonts.isDictionary() && !fonts.getKeys().empty()) return false;
        QPDFObjectHandle drawn = resources.getKey("/XObject");
        if (!drawn.isDictionary()) continue;
        for (const auto& key : drawn.getKeys()) {
            QPDFObjectHandle object = drawn.getKey(key);
            if (!object.isStream() || (object.isIndirect() && !seen.insert(object.getObjGen()).second)) continue;
            QPDFObjectHandle subtype = object.getDict().getKey("/Subtype");
            if (subtype.isNameAndEquals("/Image")) image = true;
            if (subtype.isNameAndEquals("/Form")) pending.push_back(object.getDict().getKey("/Resources"));
        }
    }
    return image;
}

}  // namespace

namespace {

PdfInfo info_as_qpdf_reads(const std::string& input_path) {
    PdfInfo info{std::string("unbekannt (passwortgeschützt)"), UNKNOWN, UNKNOWN, true, false, std::nullopt};
    auto pdf = open_with(input_path, "");
    if (!pdf) return info;
    info.encrypted = false;
    info.owner_restricted = pdf->isEncrypted();
    reading(input_path, [&] {
        const auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
        info.pages = static_cast<int>(pages.size());
        info.scanned_pages = static_cast<int>(std::count_if(pages.begin(), pages.end(), scanned_without_text));
        QPDFObjectHandle document_info = pdf->getTrailer().getKey("/Info");
        if (document_info.isDictionary() && !document_info.getKeys().empty()) {
            info.title = text_entry(document_info, "/Title", "(kein Titel hinterlegt)");
            info.author = text_entry(document_info, "/Author", "(kein Autor hinterlegt)");
        }
    });
    return info;
}

#ifdef FEROLIN_WITH_MUPDF
// The information of a file that qpdf cannot read but MuPDF repairs (see MuDocument): its page
// count as every MuPDF tool counts it; `failure` where MuPDF cannot read it either.
PdfInfo info_as_mupdf_reads(const std::string& input_path, const FileReadError& failure) {
    if (!capabilities().mupdf) throw failure;
    MuContext context;
    std::optional<MuDocument> document;
    try {
        document.emplace(context, input_path);
    } catch (const std::exception&) {
        throw failure;
    }
    if (document->is_encrypted()) throw failure;
    return {document->page_count(), UNKNOWN, UNKNOWN, false, false, std::nullopt};
}
#endif

}  // namespace

PdfInfo get_pdf_info(const std::string& input_path) {
    require_regular_input(input_path);
    try {
        return info_as_qpdf_reads(input_path);
    } catch (const FileReadError& failure) {
#ifdef FEROLIN_WITH_MUPDF
        return info_as_mupdf_reads(input_path, failure);
#else
        throw;
#endif
    }
}

bool set_pdf_metadata(const std::string& input_path, const std::string& output_path, const std::string& title,
                      const std::string& author, Job* job) {
    auto source = open_unprotected_pdf(input_path);
    pages_of(*source, input_path);
    reading(input_path, [&] { write_title_and_author(*source, title, author); });
    write_pdf(*source, output_path, nullptr, "", nullptr, job);
    return true;
}

std::string shown_plainly(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // C1 controls are two bytes in UTF-8: 0xC2 followed by 0x80 to 0x9F.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80;
        if (byte == '\n' || byte == '\r' || byte == '\t') {
            shown += ' ';
        } else if (byte < 0x20 || byte == 0x7F || c1) {
            const unsigned code = c1 ? static_cast<unsigned char>(text[++i]) : byte;
            static const char digits[] = "0123456789ABCDEF";
            shown += std::string("\\x") + digits[code >> 4] + digits[code & 15];
        } else {
            shown += text[i];
        }
    }
    return shown;
}

std::string pdf_info_text(const PdfInfo& info, const std::string& input_path) {
    const std::string pages =
        std::holds_alternative<int>(info.pages) ? std::to_string(std::get<int>(info.pages)) : std::get<std::string>(info.pages);
    return "Datei: " + shown_plainly(file_name(input_path)) +
           "\nSeitenzahl: " + pages + "\nTitel: " + shown_plainly(info.title) + "\nAutor: " + shown_plainly(info.author) +
           "\nPasswortgeschützt: " +
           (info.encrypted ? "Ja" : info.owner_restricted ? "Nein (ein Besitzerpasswort schränkt die Rechte ein)" : "Nein") +
           "\nGescannte Seiten ohne Text: " +
           (info.scanned_pages ? std::to_string(*info.scanned_pages) : "unbekannt");
}

std::string encrypt_status(const std::string& output_path, bool replaced_owner) {
    return "Erfolg: Datei verschlüsselt und gespeichert unter " + output_path +
           (replaced_owner ? ". Das bisherige Besitzerpasswort und seine Einschränkungen gelten nicht mehr." : "");
}

std::string decrypt_status(const std::string& output_path, bool was_protected) {
    if (!was_protected)
        return "Erfolg: Die Datei war nicht passwortgeschützt; sie wurde unverändert gespeichert unter " + output_path;
    return "Erfolg: Passwortschutz entfernt, gespeichert unter " + output_path;
}

std::string metadata_status(const std::string& output_path) {
    return "Erfolg: Metadaten geändert, gespeichert unter " + output_path;
}

}  // namespace ferolin
