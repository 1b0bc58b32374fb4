// Date and signature placed on chosen pages where no text or image is in the way, with the
// place described in words.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ferolin/base/page_rect.h"
#include "ferolin/operations/choices.h"
#include "ferolin/base/job.h"

namespace ferolin {

// Where date and signature go, as the tab offers them: at the right first.
inline constexpr Choice SIGNATURE_POSITIONS[] = {
    {BOTTOM_RIGHT, "Unten Rechts"}, {BOTTOM_CENTRE, "Unten Mitte"}, {BOTTOM_LEFT, "Unten Links"}};

inline constexpr double PAGE_EXTENSION_HEIGHT = 100;  // strip added below a page without a free place

// Where the block landed on one page.
struct PageResult {
    int page;                 // 1-based
    std::string description;  // German fragment, lower case start, no full stop
    bool extended;            // the page was lengthened for the block
};

// Writes a copy of `input_path` whose target pages carry the date line ("Datum: ...") and/or
// the signature (an image file or a name in Times-Italic) at the bottom position `position`
// ("unten-rechts", "unten-mitte", "unten-links"; other keys mean right), moved upward while
// text or images are in the way, or on a lengthened page. Empty optional texts count as absent.
// Returns the number of target pages and one PageResult per target page, in list order.
std::pair<int, std::vector<PageResult>> sign_pdf(const std::string& input_path, const std::string& output_path,
                                                 const std::vector<int>& target_pages,
                                                 const std::optional<std::string>& date_text,
                                                 const std::optional<std::string>& signature_image_path,
                                                 const std::optional<std::string>& signature_name_text,
                                                 const std::string& position = BOTTOM_RIGHT, Job* job = nullptr);

// The page count of a PDF to be signed, read the way sign_pdf reads it (with MuPDF, which
// reads far less of a large file than a full parse); refuses a protected file and a build
// without MuPDF as sign_pdf does.
int count_pages_to_sign(const std::string& input_path);

// Throws InvalidInputError naming the letters of the name or the date line that cannot be
// drawn, so that none is ever replaced. Does nothing in a build without MuPDF.
void check_signature_texts(const std::optional<std::string>& date_text,
                           const std::optional<std::string>& signature_name_text);

// The spoken-style summary of a signing: one "Seite N: ..." sentence per page for up to five
// pages, else one sentence for the pages at the usual place (pages grouped by place where the
// places differ) and one for the lengthened pages.
std::string sign_summary(const std::vector<PageResult>& page_results);
// "Erfolg: Datum/Unterschrift auf {0} Seite(n) eingefügt, gespeichert unter {1}. {summary}"
std::string sign_status(int signed_count, const std::string& output_path, const std::string& summary);

}  // namespace ferolin
