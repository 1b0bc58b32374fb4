// Text recognition: scanned pages get an invisible text layer, word by word over the ink, so
// that screen readers, search and copy read them; pages that have text stay as they are.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ferolin/base/job.h"
#include "ferolin/operations/choices.h"
#include "ferolin/operations/protection.h"

namespace ferolin {

// The recognition languages: Tesseract's names with the German labels of the choice.
inline constexpr Choice RECOGNITION_LANGUAGES[] = {
    {"deu", "Deutsch"},
    {"eng", "Englisch"},
    {"deu+eng", "Deutsch und Englisch"},
};
// Letters to authorities mix both: German, with English names and terms.
inline constexpr const char* BOTH_LANGUAGES = "deu+eng";
// The language taken unless the user chooses another: German alone, which keeps umlauts and ß on
// ordinary scans where the two languages together read "Grüßen" as "GriiBen"; English words come
// out well with it too.
inline constexpr const char* DEFAULT_LANGUAGE = "deu";

// Pages are rendered for recognition at this resolution, in grey.
inline constexpr int RECOGNITION_DPI = 300;

struct RecognitionOptions {
    std::string languages = DEFAULT_LANGUAGE;  // as in RECOGNITION_LANGUAGES
    // Pages scanned askew are shown level: the scan is turned on its page, its pixels kept as
    // they were scanned, and the text laid level over it.
    bool straighten = true;
};

struct RecognitionResult {
    int pages = 0;          // in the document
    int recognized = 0;     // scanned pages on which words were found
    int had_text = 0;       // pages that had text already and were left as they were
    int straightened = 0;   // recognised pages that lay askew and are now shown level
    // Pages without text found that were too large to be read at RECOGNITION_DPI: the page
    // (1-based) and the resolution it was read at.
    std::vector<std::pair<int, int>> read_coarsely;
    std::vector<int> damaged_images;  // pages read whose images could not be decoded whole
};

// Writes the document with an invisible text layer over each page without text. Needs MuPDF
// and the language data; refuses a protected file as the other tools do.
RecognitionResult recognize_text(const std::string& input_path, const std::string& output_path,
                                 const RecognitionOptions& options = {}, Job* job = nullptr);

// "Text auf 8 von 8 Seite(n) erkannt, gespeichert unter …", with the pages that had text already
// and those set level.
std::string recognition_status(const RecognitionResult& result, const std::string& output_path);

// What the window says when a chosen file has scanned pages without text: "Die Datei enthält N
// gescannte Seite(n) ohne Text. Mit „Text erkennen“ wird sie lesbar."; "" when it has none or
// they are not known.
std::string scanned_pages_hint(const PdfInfo& info);

// Throws MissingComponentError unless text recognition is there.
void require_text_recognition();

}  // namespace ferolin
