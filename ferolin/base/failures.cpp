/*
 * Turns a caught exception into a German sentence that names the file and, for a damaged one, says
 * what is wrong and what to try. The pieces meet in read_failure(): it looks at the file's own
 * bytes first, then at the library's message, and looks up whichever it takes in one table of
 * signs. The short codes that evident_damage() returns are themselves signs in that table, so the
 * two must be changed together.
 */
#include "ferolin/base/failures.h"

#include <algorithm>
#include <fstream>
#include <new>
#include <vector>

#include "ferolin/base/paths.h"

namespace ferolin {

std::string quoted_name(const std::string& path) {
    return "„" + file_name(path) + "“";
}

namespace {

// What to try with a damaged file: a program that repairs it as it reads can save a sound copy.
const char* remedy(FileKind kind) {
    // Both texts begin with a space because they are appended directly to the sentence before
    // them.
    return kind == FileKind::pdf
               ? " Öffnen Sie die Datei in einem PDF-Betrachter und speichern oder drucken Sie sie als neue PDF-Datei; "
                 "diese Kopie lässt sich meist bearbeiten."
               : " Öffnen Sie das Bild in einem Bildprogramm und speichern Sie es neu.";
}

struct Explanation {
    std::vector<const char*> signs;  // any of these, in lower case, in the library's message
    const char* meaning;
    const char* remedy;  // null: the repair that suits the kind of file
};

const std::vector<Explanation>& explanations() {
    // The order of the rows matters, since the first row with a matching sign wins. "stack
    // overflow" must stand before the bare "overflow" of the last row, or deep nesting would be
    // reported as an impossible size.
    static const std::vector<Explanation> table = {
        {{"loop detected in /pages", "pages tree loop", "cycle in page tree", "page tree contains a loop",
          "loop in page tree"},
         "Ihr Seitenverzeichnis verweist im Kreis auf sich selbst.", nullptr},
        {{"stack overflow", "too deep", "nesting", "recursion"},
         "Sie ist zu tief verschachtelt, so tief wie keine gewöhnliche PDF-Datei.", nullptr},
        {{"password", "encrypt", "decrypt", "security handler"},
         "Ihre Verschlüsselung lässt sich nicht lesen.",
         " Öffnen Sie sie mit dem Programm, das sie verschlüsselt hat, und speichern Sie sie ohne Passwort."},
        {{"does not exist", "no such file"}, "Sie ist nicht vorhanden.", " Prüfen Sie Namen und Ordner."},
        {{"empty file"}, "Sie ist leer.", " Prüfen Sie, ob die richtige Datei gewählt ist."},
        {{"is not a known file format", "not a known", "unrecognised format", "unrecognized format",
          "cannot recognize", "not a pdf", "no pdf", "header"},
         "Sie ist in keinem Format gespeichert, das Ferolin kennt, oder ihr Anfang ist beschädigt.",
         " Prüfen Sie, ob die richtige Datei gewählt ist."},
        {{"trailer", "xref", "cross-reference", "cross reference", "startxref", "object stream", "objstm"},
         "Ihr Inhaltsverzeichnis (die Querverweistabelle) ist beschädigt.", nullptr},
        {{"object out of range", "unable to find", "missing object", "cannot find object", "of type null",
          "dangling", "no object", "null object", "object not found", "invalid reference"},
         "Ein Teil, auf den sie verweist, fehlt.", nullptr},
        {{"eof", "end of file", "truncated", "premature end", "unexpected end", "too short", "short read",
          "not enough data", "incomplete"},
         "Sie ist unvollständig, vielleicht beim Herunterladen oder Kopieren abgeschnitten.",
         " Laden oder kopieren Sie sie erneut."},
        {{"unsupported", "unknown filter", "not supported", "unknown compression", "cannot handle"},
         "Sie nutzt ein Verfahren, das Ferolin nicht lesen kann.", nullptr},
        {{"too large", "too big", "out of memory", "overflow", "huge", "exceeds"},
         "Sie gibt Größen an, die kein Rechner fassen kann.", nullptr},
    };
    return table;
}

std::string lower_case_ascii(std::string text) {
    // Changes only A to Z, so the bytes of UTF-8 letters stay intact and the locale plays no part.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::string explained_damage(const std::string& library_message, FileKind kind) {
    const std::string message = lower_case_ascii(library_message);
    // For example, "Broken XREF table" is lowered, matches "xref" and gets the sentence about the
    // cross-reference table; that row has no remedy, so the advice for the kind of file follows.
    for (const auto& explanation : explanations()) {
        for (const char* sign : explanation.signs) {
            if (message.find(sign) == std::string::npos) continue;
            return std::string(explanation.meaning) + (explanation.remedy ? explanation.remedy : remedy(kind));
        }
    }
    return std::string("Sie ist beschädigt oder in einer Form gespeichert, die Ferolin nicht lesen kann.") + remedy(kind);
}

// What the file itself shows before any library reads it: nothing in it, no PDF header in its
// first kilobyte (it is no PDF), or no end-of-file marker in its last (it was cut short); empty
// otherwise, and for files that cannot be read at all.
std::string evident_damage(const std::string& path) {
    constexpr std::streamoff EDGE = 1024;
    std::ifstream file(native_path(path), std::ios::binary | std::ios::ate);
    // A file that cannot be opened yields no code, so read_failure() falls back on the library's
    // message.
    if (!file) return "";
    const auto size = static_cast<std::streamoff>(file.tellg());
    // tellg() gives -1 on failure, which must not pass for an empty file.
    if (size <= 0) return size == 0 ? "empty file" : "";
    // A file shorter than 1024 bytes is read whole into both strings. One of 5000 bytes gives a
    // head from 0 and a tail from 3976.
    std::string head(static_cast<std::size_t>(std::min(size, EDGE)), '\0'), tail = head;
    file.seekg(0);
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    file.seekg(size - static_cast<std::streamoff>(tail.size()));
    file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    // A failed stream stays failed, so this one test covers both seeks and both reads.
    if (!file) return "";
    if (head.find("%PDF-") == std::string::npos) return "not a pdf";
    if (tail.find("%%EOF") == std::string::npos) return "truncated";
    return "";
}

// Returns the error for the caller to throw. Exhausted memory counts among our own failures, so a
// file that was merely too much for the machine is not called damaged.
FileReadError read_failure(const std::string& path, const std::exception& error) {
    // A failure that is ours already says in German what happened.
    const bool ours = dynamic_cast<const OperationError*>(&error) || dynamic_cast<const FileReadError*>(&error) ||
                      dynamic_cast<const FileWriteError*>(&error) || dynamic_cast<const std::bad_alloc*>(&error);
    const std::string evident = ours ? "" : evident_damage(path);
    // What the bytes show outranks the library's message, which may describe only a consequence.
    const std::string why = ours ? failure_text(error) : explained_damage(evident.empty() ? error.what() : evident);
    return FileReadError("Die Datei " + quoted_name(path) + " konnte nicht gelesen werden: " + why);
}

InvalidInputError unclear_pages(const std::string& path) {
    return InvalidInputError("Die Datei " + quoted_name(path) +
                             " ist beschädigt: ihre Seiten lassen sich nicht eindeutig lesen.");
}

std::string failure_text(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "Der Arbeitsspeicher reicht für diese Aufgabe nicht aus.";
    return error.what();
}

}  // namespace ferolin
