/*
 * Composes form PDFs as text objects and hands them to raw_pdf, which numbers them and adds the
 * cross-reference table. The builders reserve an empty slot for an object that others must refer
 * to before its own text can be written, and fill it once the needed indexes are known. Indexes
 * therefore travel through the code, and reference() turns them into PDF references. test_form_pdf
 * covers many kinds of field, large_form_pdf repeats one kind in quantity, and xfa_only_form_pdf
 * has no ordinary fields.
 */
#include "support/form_fixtures.h"

#include <vector>

#include "support/fixtures.h"

namespace ferolin::test_support {
namespace {

// /Length counts `data` alone, not the line break before endstream: "0 g 4 4 12 12 re f" gives 18.
std::string stream(const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Must agree with raw_pdf, which numbers from 1: index 0 becomes "1 0 R".
std::string reference(std::size_t index) {
    return std::to_string(index + 1) + " 0 R";
}

// Objects of a document under construction; an object's number is its index plus one.
struct Objects {
    // Append only: removing or reordering entries would change the numbers that texts already
    // added refer to.
    std::vector<std::string> list;
    std::size_t add(std::string object) {
        list.push_back(std::move(object));
        return list.size() - 1;
    }
};

// Each pair is a position "x y" and a text. BT resets the text matrix, so every position is
// measured from the page's origin and not from the text before. Parentheses in a text would need
// escaping.
std::string printed(const std::vector<std::pair<std::string, std::string>>& texts) {
    std::string content;
    for (const auto& [at, text] : texts) content += "BT /F1 11 Tf " + at + " Td (" + text + ") Tj ET\n";
    return content;
}

}  // namespace

std::string test_form_pdf() {
    Objects objects;
    // These four are filled in at the end, because pages and fields refer to each other; the empty
    // strings fix their numbers as 1 to 4.
    const std::size_t catalog = objects.add("");
    const std::size_t pages = objects.add("");
    const std::size_t page1 = objects.add("");
    const std::size_t page2 = objects.add("");
    const std::size_t font = objects.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // The first two labels stand left of their fields and the third above its field, at y 626 over
    // a box that ends at 618. Birth date and postcode have no /TU, so this printed text is their
    // only label.
    const std::size_t content1 = objects.add(stream(
        "", printed({{"72 696", "Name:"}, {"72 656", "Geburtsdatum:"}, {"72 626", "Postleitzahl"}})));
    const std::size_t content2 = objects.add(stream("", printed({{"72 696", "Ort:"}})));
    const std::size_t on = objects.add(stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 g 4 4 12 12 re f"));
    const std::size_t off = objects.add(stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", ""));
    // Makes a text field that is its own widget. Font size 0 in /DA leaves the size to the reader;
    // `extra` carries what sets one field apart, such as flags, length or value.
    const auto text = [&](const std::string& name, const std::string& rect, std::size_t page, const std::string& extra) {
        return objects.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + name + ") /Rect [" + rect + "] /P " +
                           reference(page) + " /F 4 /DA (/Helv 0 Tf 0 g) " + extra + " >>");
    };
    const std::size_t name = text("name", "150 690 400 712", page1, "/TU (Name laut Ausweis) /Ff 2");
    const std::size_t birth = text("gebdat", "150 650 300 672", page1, "/Ff 2 /MaxLen 10");
    // The comb flag needs /MaxLen: 5 cells share the width of 100, 20 each.
    const std::size_t postcode = text("plz", "72 596 172 618", page1, "/Ff 16777216 /MaxLen 5 /MK << /BC [0] >>");
    // Has neither /TU nor printed text, so only the field name describes it.
    const std::size_t remark = text("bemerkung", "72 480 400 560", page1, "/Ff 4096");
    const std::size_t file_number = text("aktenzeichen", "72 440 200 462", page1, "/TU (Aktenzeichen) /Ff 1 /V (AZ-17)");
    const std::size_t sum = text("summe", "250 440 400 462", page1,
                                 "/TU (Summe) /AA << /C << /S /JavaScript /JS (event.value = 1;) >> >>");
    // The name of the checked state is free, here /Ja, so a reader must take it from the /N
    // dictionary; /Off is the unchecked one.
    const std::string states = "/AP << /N << /Ja " + reference(on) + " /Off " + reference(off) + " >> >>";
    const std::size_t consent = objects.add("<< /Type /Annot /Subtype /Widget /FT /Btn /T (zustimmung) /TU (Ich stimme "
                                            "zu) /Rect [72 400 92 420] /P " + reference(page1) +
                                            " /F 4 /V /Off /AS /Off " + states + " >>");
    // The radio buttons name this parent and the parent lists them, so its number is reserved
    // before they are made.
    const std::size_t payment = objects.add("");
    // A button has no /T or /FT of its own and takes both from the parent. Its state name is the
    // value the group gets when it is chosen.
    const auto radio_button = [&](const std::string& state, std::size_t page, const std::string& rect) {
        return objects.add("<< /Type /Annot /Subtype /Widget /Parent " + reference(payment) + " /Rect [" + rect +
                           "] /P " + reference(page) + " /F 4 /AS /Off /AP << /N << /" + state + " " + reference(on) +
                           " /Off " + reference(off) + " >> >> >>");
    };
    const std::size_t cash = radio_button("Bar", page1, "72 360 92 380");
    // The second button lies on page 2, so one field spans two pages.
    const std::size_t card = radio_button("Karte", page2, "72 740 92 760");
    objects.list[payment] = "<< /FT /Btn /Ff 49152 /T (zahlung) /TU (Zahlungsart) /V /Off /Kids [" + reference(cash) +
                            " " + reference(card) + "] >>";
    // Options are pairs of export value and shown text, so DE is stored where Deutschland is
    // displayed. The doubled backslash leaves an octal escape for the PDF reader, and the last
    // text is UTF-16 in hexadecimal.
    const std::size_t country = objects.add("<< /Type /Annot /Subtype /Widget /FT /Ch /T (land) /TU (Land) /Rect [72 "
                                            "300 250 340] /P " + reference(page1) +
                                            " /F 4 /DA (/Helv 10 Tf 0 g) /Opt [[(DE) (Deutschland)] [(AT) "
                                            "(\\326sterreich)] [(GR) <FEFF039503BB03BB03AC03B403B1>]] >>");
    // Plain strings serve as both export value and shown text. The flags combine 131072 for a
    // combo box with 262144 for free text entry.
    const std::size_t city = objects.add("<< /Type /Annot /Subtype /Widget /FT /Ch /T (stadt) /TU (Stadt) /Ff 393216 "
                                         "/Rect [300 300 450 320] /P " + reference(page1) +
                                         " /F 4 /DA (/Helv 10 Tf 0 0 1 rg) /Opt [(Berlin) (Wien)] /V (Berlin) >>");
    const std::size_t pin = text("pin", "72 260 150 280", page1, "/TU (PIN) /Ff 8192");
    const std::size_t place = text("ort", "150 690 400 712", page2, "");
    // /Annots in an order that is not the reading order: readers must sort.
    objects.list[page1] = "<< /Type /Page /Parent " + reference(pages) +
                          " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + reference(font) + " >> >> /Contents " +
                          reference(content1) + " /Annots [" + reference(pin) + " " + reference(country) + " " +
                          reference(name) + " " + reference(remark) + " " + reference(birth) + " " +
                          reference(postcode) + " " + reference(sum) + " " + reference(file_number) + " " +
                          reference(consent) + " " + reference(cash) + " " + reference(city) + "] >>";
    objects.list[page2] = "<< /Type /Page /Parent " + reference(pages) +
                          " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + reference(font) + " >> >> /Contents " +
                          reference(content2) + " /Annots [" + reference(place) + " " + reference(card) + "] >>";
    objects.list[pages] = "<< /Type /Pages /Kids [" + reference(page1) + " " + reference(page2) + "] /Count 2 >>";
    std::string fields;
    // Lists the radio group's parent and not its two buttons, which are reached through /Kids.
    for (std::size_t field : {name, birth, postcode, remark, file_number, sum, consent, payment, country, city, pin, place})
        fields += reference(field) + " ";
    objects.list[catalog] = "<< /Type /Catalog /Pages " + reference(pages) + " /AcroForm << /Fields [" + fields +
                            "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv " + reference(font) + " >> >> >> >>";
    return raw_pdf(objects.list, "/Root 1 0 R");
}

// /Fields is empty and the form exists only as the XFA stream in object 4, so code that looks at
// ordinary fields finds none.
std::string xfa_only_form_pdf() {
    const std::string xfa = "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"><template/></xdp:xdp>";
    return raw_pdf({"<< /Type /Catalog /Pages 2 0 R /NeedsRendering true /AcroForm << /Fields [] /XFA 4 0 R >> >>",
                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", stream("", xfa)},
                   "/Root 1 0 R");
}

std::string large_form_pdf(int fields) {
    constexpr int PER_PAGE = 25;
    // Rounds up: 60 fields give 84 / 25 = 3 pages, with 25, 25 and 10 fields. Zero fields give a
    // document without pages.
    const int page_count = (fields + PER_PAGE - 1) / PER_PAGE;
    Objects objects;
    const std::size_t catalog = objects.add("");
    const std::size_t pages = objects.add("");
    const std::size_t font = objects.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    std::string all_fields;
    for (int page = 0; page < page_count; ++page) {
        // Reserved first, since the fields name their page in /P while the page lists them in
        // /Annots.
        const std::size_t page_object = objects.add("");
        std::vector<std::pair<std::string, std::string>> texts;
        std::string annotations;
        // The second condition ends the last page early when the fields don't fill it.
        for (int row = 0; row < PER_PAGE && page * PER_PAGE + row < fields; ++row) {
            const int number = page * PER_PAGE + row + 1;
            // Rows are 28 apart and boxes 22 high, which leaves a gap of 6. The last row starts at
            // 760 - 24 * 28 = 88, so all 25 fit on the page.
            const int y = 760 - row * 28;
            texts.push_back({"72 " + std::to_string(y + 6), "Feld " + std::to_string(number) + ":"});
            const std::size_t field = objects.add(
                "<< /Type /Annot /Subtype /Widget /FT /Tx /T (feld" + std::to_string(number) + ") /Rect [150 " +
                std::to_string(y) + " 400 " + std::to_string(y + 22) + "] /P " + reference(page_object) +
                " /F 4 /DA (/Helv 0 Tf 0 g) >>");
            annotations += reference(field) + " ";
            all_fields += reference(field) + " ";
        }
        // Added after the page's fields, once its labels are collected; the number it gets doesn't
        // matter, as the page refers to it by index.
        const std::size_t content = objects.add(stream("", printed(texts)));
        objects.list[page_object] = "<< /Type /Page /Parent " + reference(pages) +
                                    " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + reference(font) +
                                    " >> >> /Contents " + reference(content) + " /Annots [" + annotations + "] >>";
        kids += reference(page_object) + " ";
    }
    objects.list[pages] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_count) + " >>";
    objects.list[catalog] = "<< /Type /Catalog /Pages " + reference(pages) + " /AcroForm << /Fields [" + all_fields +
                            "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv " + reference(font) + " >> >> >> >>";
    return raw_pdf(objects.list, "/Root 1 0 R");
}

}  // namespace ferolin::test_support
