/*
 * Keeps one table of the program's tools and derives lookups and display texts from it. Each row
 * joins a key, a tab label, a name for the about text and one or more commands with their argument
 * usage. tool and about_description both go through tools(), so a row added there is found by its
 * key and named in the about text without further edits, in table order. tab_name works on a
 * single row and leaves the table unchanged.
 */
#include "ferolin/operations/tools.h"

#include <stdexcept>

#include "ferolin/operations/choices.h"
#include "ferolin/operations/compression.h"
#include "ferolin/operations/recognition.h"
#include "ferolin/operations/signing.h"
#include "ferolin/operations/stamping.h"

namespace ferolin {

namespace {
// Shared by encrypt and decrypt, which take the same arguments. The password is announced as a
// line on standard input and so does not appear among them.
constexpr const char* PASSWORD_FROM_INPUT = "EINGABE AUSGABE   (Passwort als eine Zeile auf der Standardeingabe)";
}  // namespace

const std::vector<ToolInfo>& tools() {
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid. The ampersand marks a letter in each tab label; all marked letters differ, and a new
    // row should keep that so. Usage texts with fixed choices take them from the same lists the
    // operations declare, so a choice added there shows up here too.
    static const std::vector<ToolInfo> table = {
        {"merge", "PDF &zusammenfügen", "Zusammenfügen", {{"merge", "-o AUSGABE EINGABE1 EINGABE2 [EINGABE...]"}}},
        {"split", "PDF &Trennen", "Trennen", {{"split", "EINGABE ZIELORDNER [--alle N | --lesezeichen]"}}},
        {"remove-pages", "Seiten &entfernen", "Seiten entfernen", {{"remove-pages", "EINGABE AUSGABE SEITENLISTE"}}},
        {"extract", "E&xtrahieren", "Seitenbereich extrahieren", {{"extract", "EINGABE AUSGABE ERSTE LETZTE"}}},
        {"rotate", "PDF &Drehen", "Drehen", {{"rotate", "EINGABE AUSGABE 90|180|270"}}},
        {"arrange",
         "Seiten an&ordnen",
         "Seiten anordnen (auch Duplex-Scans)",
         {{"arrange", "EINGABE AUSGABE REIHENFOLGE"},
          {"collate", "EINGABE AUSGABE [--rueckseiten EINGABE2] [--rueckseiten-vorwaerts] [--leere-rueckseite]"}}},
        {"password",
         "&Passwort hinzufügen",
         "Passwortschutz",
         {{"encrypt", PASSWORD_FROM_INPUT}, {"decrypt", PASSWORD_FROM_INPUT}}},
        {"info",
         "&Informationen anzeigen",
         "Metadaten",
         {{"info", "EINGABE", true}, {"set-metadata", "EINGABE AUSGABE --title TITEL --author AUTOR"}}},
        {"to-images",
         "PDF zu &Bild",
         "PDF zu Bild",
         {{"to-images", "EINGABE ZIELORDNER [--format png|jpg] [--dpi N]", true}}},
        {"from-images", "Bild zu PD&F", "Bild zu PDF", {{"from-images", "-o AUSGABE BILD1 [BILD...]", false, true}}},
        {"compress",
         "PDF &Komprimieren",
         "Komprimieren",
         {{"compress", "EINGABE AUSGABE [--quality " + choice_alternatives(IMAGE_QUALITIES) + "]", true}}},
        {"watermark", "&Wasserzeichen hinzufügen", "Wasserzeichen", {{"watermark", "EINGABE AUSGABE TEXT", true}}},
        {"page-numbers",
         "&Seitenzahlen einfügen",
         "Seitenzahlen",
         {{"page-numbers",
           "EINGABE AUSGABE [--start N] [--position " + choice_alternatives(PAGE_NUMBER_POSITIONS) + "]", true}}},
        {"sign",
         "Si&gnieren",
         "Signieren (Datum/Unterschrift)",
         {{"sign",
           "EINGABE AUSGABE [--pages alle|SEITENLISTE] [--date TEXT] [--image BILD | --name TEXT] [--position " +
               choice_alternatives(SIGNATURE_POSITIONS) + "]",
           true}}},
        {"text", "Text expo&rtieren", "Textexport", {{"text", "EINGABE AUSGABE.txt [--ohne-ocr]", true}}},
        {"ocr",
         "Text erke&nnen",
         "Texterkennung",
         {{"ocr", "EINGABE AUSGABE [--sprache " + choice_alternatives(RECOGNITION_LANGUAGES) + "] [--schraeg-lassen]", true}}},
        {"form",
         "Formular a&usfüllen",
         "Formulare ausfüllen",
         {{"form-fields", "EINGABE"},
          {"fill", "EINGABE AUSGABE (--feld NAME=WERT)... [--werte DATEI] [--abschliessen] [--trotz-signatur]"}}},
        {"borders",
         "Sc&hwarze Rahmen entfernen",
         "Entfernen schwarzer Scanrahmen",
         {{"check-borders", "EINGABE", true}, {"remove-borders", "EINGABE AUSGABE", true}}},
    };
    return table;
}

const ToolInfo& tool(std::string_view key) {
    // Compares the row's key, not the names of its commands: "arrange" is found, but "collate" is
    // not, although that row carries it; likewise "encrypt" belongs to the row "password".
    for (const ToolInfo& row : tools())
        if (row.key == key) return row;
    // A reference cannot stand for "not found", so an unknown key has to throw. The key is copied
    // into a string so that it can be joined to the message.
    throw std::out_of_range("Kein Werkzeug heißt " + std::string(key) + ".");
}

std::string tab_name(const ToolInfo& tool) {
    std::string name = tool.tab_label;
    // Removes just the first ampersand: "E&xtrahieren" becomes "Extrahieren". The count of 1
    // matters, since erase without it would cut everything from the marker on and leave "E". A
    // label without a marker comes back as it is.
    if (const auto marker = name.find('&'); marker != std::string::npos) name.erase(marker, 1);
    return name;
}

std::string about_description() {
    std::string list;
    // The separator is left out while the list is empty, so the text starts "Zusammenfügen,
    // Trennen, Seiten entfernen" with no leading comma.
    for (const ToolInfo& row : tools()) list += (list.empty() ? "" : ", ") + std::string(row.about_name);
    return "Ein barrierefreies Werkzeug zum Bearbeiten von PDF-Dateien.\nFunktionen: " + list + ".";
}

}  // namespace ferolin
