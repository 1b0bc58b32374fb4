// Forms: the fields as a user meets them (reading order, names, kinds), filled values read back
// by qpdf, by Ferolin and by poppler at the field's place, and the values a form cannot take.
#include "ferolin/operations/forms.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/operations/form_appearance.h"
#include "support/fixtures.h"
#include "support/form_fixtures.h"

namespace ferolin {
namespace {

using test_support::failure_of;
using test_support::TempDir;
using Strings = std::vector<std::string>;

// Binary mode keeps line ends as they are, since a PDF finds its objects by byte offsets. The
// stream is a temporary, so the file is closed and complete on return.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Collects the names with their spoken additions, such as ", Pflichtfeld", where
// `FormField::label` holds the bare name.
Strings labels_of(const Form& form) {
    Strings labels;
    for (const FormField& field : form.fields) labels.push_back(spoken_field_name(field));
    return labels;
}

// The text poppler reads inside the widget of `field_name` (its first), as a viewer shows it.
std::string text_at_field(const std::filesystem::path& path, const std::string& field_name) {
    // The file is opened twice: qpdf knows which widget belongs to which field and where it lies,
    // poppler knows what text is drawn there.
    QPDF pdf;
    pdf.processFile(path.c_str());
    QPDFAcroFormDocumentHelper forms(pdf);
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    for (std::size_t index = 0; index < pages.size(); ++index) {
        for (auto& widget : forms.getWidgetAnnotationsForPage(pages[index])) {
            if (forms.getFieldForAnnotation(widget).getFullyQualifiedName() != field_name) continue;
            const auto rect = widget.getRect();
            const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
            const std::unique_ptr<poppler::page> page(document->create_page(static_cast<int>(index)));
            const double height = page->page_rect().height();
            // PDF measures from the bottom of the page, poppler from the top, so the upper edge is
            // turned over. On a page 842 high, a widget from (100, 680) to (300, 700) becomes x
            // 99, y 141, width 202, height 22. The extra point on each side keeps letters at the
            // edge inside.
            const auto text = page->text(poppler::rectf(rect.llx - 1, height - rect.ury - 1, rect.urx - rect.llx + 2,
                                                        rect.ury - rect.lly + 2))
                                  .to_utf8();
            // poppler returns a byte array without a closing zero, so the string is built from its
            // range.
            return std::string(text.begin(), text.end());
        }
    }
    // An unknown field gives a readable text instead of an empty one, so a failed comparison names
    // the field that was not found.
    return "(kein Feld " + field_name + ")";
}

// Text extraction may add gaps and line breaks that the value never had, as between the cells of a
// comb field. Both sides of a comparison must go through here.
std::string without_spaces(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
    return text;
}

// Each test starts from its own fresh copy of the test form in a temporary folder, and writes its
// results beside it.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override { write_file(form, test_support::test_form_pdf()); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
    // Must stay below `dir`: members are initialised in the order of their declaration, and this
    // path is built from the folder.
    const std::filesystem::path form = dir / "antrag.pdf";
};

TEST_F(FormsTest, FieldsComeInReadingOrderUnderTheNamesUsersKnow) {
    const Form read = read_form(form.string());
    EXPECT_EQ(form_summary(read), "Formular mit 12 Feldern, davon 2 Pflichtfelder");
    // The additions come from the field's state, and a computed field such as "Summe" is spoken as
    // read-only too. The checks below pick fields by their place in this list, counted from 0.
    EXPECT_EQ(labels_of(read), (Strings{"Name laut Ausweis, Pflichtfeld", "Geburtsdatum, Pflichtfeld", "Postleitzahl",
                                        "bemerkung", "Aktenzeichen, nur lesbar", "Summe, nur lesbar", "Ich stimme zu",
                                        "Zahlungsart", "Land", "Stadt", "PIN", "Ort"}));
    const FormField& birth = read.fields[1];
    EXPECT_EQ(birth.max_length, 10);
    EXPECT_EQ(read.fields[2].comb, true);
    EXPECT_EQ(read.fields[3].multiline, true);
    EXPECT_EQ(read.fields[4].value, "AZ-17");
    EXPECT_TRUE(read.fields[5].computed);
    EXPECT_EQ(read.fields[6].kind, FieldKind::check_box);
    EXPECT_EQ(read.fields[6].value, UNCHECKED);
    const FormField& payment = read.fields[7];
    EXPECT_EQ(payment.kind, FieldKind::radio);
    // The test stops here if the count is wrong, because the next line reads the second option.
    ASSERT_EQ(payment.options.size(), 2u) << "one group across two pages";
    EXPECT_EQ(payment.options[1].value, "Karte");
    EXPECT_EQ(read.fields[8].options[1].shown, "Österreich");
    EXPECT_TRUE(read.fields[9].editable);
    EXPECT_TRUE(read.fields[10].password);
    EXPECT_EQ(read.fields[11].page, 2);

    const std::string listing = form_listing(read);
    // The columns are number, kind, label with full name, value, notes and page. The two tabs in a
    // row are the empty value. Numbers start at 1, so `fields[1]` is row 2, and `fill_form` takes
    // the same number as a name.
    EXPECT_NE(listing.find("2\tTextfeld\tGeburtsdatum (gebdat)\t\tPflichtfeld, höchstens 10 Zeichen\tSeite 1\n"),
              std::string::npos)
        << listing;
}

// A page's tab order leads: by structure (the tagged widgets first, in the structure's order),
// by columns, or in the order of the page's annotations.
TEST_F(FormsTest, APagesTabOrderLeads) {
    // "Ort" is last in each case because it is on page 2 and only the first page gets a tab order.
    // Under /S the two tagged fields lead and the others keep their usual reading order.
    const std::pair<const char*, Strings> cases[] = {
        {"/S", {"PIN", "Land", "Name laut Ausweis", "Geburtsdatum", "Postleitzahl", "bemerkung", "Aktenzeichen",
                "Summe", "Ich stimme zu", "Zahlungsart", "Stadt", "Ort"}},
        {"/C", {"Postleitzahl", "bemerkung", "Aktenzeichen", "Ich stimme zu", "Zahlungsart", "Land", "PIN",
                "Name laut Ausweis", "Geburtsdatum", "Summe", "Stadt", "Ort"}},
        {"/A", {"PIN", "Land", "Name laut Ausweis", "bemerkung", "Geburtsdatum", "Postleitzahl", "Summe",
                "Aktenzeichen", "Ich stimme zu", "Zahlungsart", "Stadt", "Ort"}},
    };
    // Each round reads the untouched form again, so no tab order or structure is carried over from
    // the round before.
    for (const auto& [tabs, expected] : cases) {
        SCOPED_TRACE(tabs);
        QPDF pdf;
        pdf.processFile(form.c_str());
        QPDFAcroFormDocumentHelper forms(pdf);
        auto page = QPDFPageDocumentHelper(pdf).getAllPages().front();
        std::map<std::string, QPDFObjectHandle> widgets;
        for (auto& widget : forms.getWidgetAnnotationsForPage(page))
            widgets[forms.getFieldForAnnotation(widget).getFullyQualifiedName()] = widget.getObjectHandle();
        // Builds an object reference, the entry by which a structure element points to an
        // annotation instead of to page content. `at` throws on a misspelt field name, which fails
        // the test.
        auto objr = [&](const std::string& name) {
            auto reference = QPDFObjectHandle::parse("<< /Type /OBJR >>");
            reference.replaceKey("/Obj", widgets.at(name));
            return reference;
        };
        auto element = QPDFObjectHandle::parse("<< /Type /StructElem /S /Form >>");
        // PIN stands before Land here, the reverse of their usual order, so the /S result can only
        // follow the structure if it turns them round.
        element.replaceKey("/K", QPDFObjectHandle::newArray({objr("pin"), objr("land")}));
        auto root = QPDFObjectHandle::parse("<< /Type /StructTreeRoot >>");
        root.replaceKey("/K", element);
        // The tree is added in all three cases. The /C result, with Land before PIN in the middle
        // of the list, shows that it leads only where the page asks for it.
        pdf.getRoot().replaceKey("/StructTreeRoot", pdf.makeIndirectObject(root));
        page.getObjectHandle().replaceKey("/Tabs", QPDFObjectHandle::newName(tabs));
        const std::string written = path("tabs.pdf");  // the writer keeps the name it is given
        QPDFWriter writer(pdf, written.c_str());
        writer.write();

        Strings order;
        // The bare label is compared, without additions such as ", Pflichtfeld".
        for (const FormField& field : read_form(path("tabs.pdf")).fields) order.push_back(field.label);
        EXPECT_EQ(order, expected);
    }
}

TEST_F(FormsTest, FilledValuesReadBackAndShowInTheirFields) {
    struct Case {
        const char* field;
        const char* given;
        const char* stored;  // what the form holds afterwards
        const char* shown;   // what poppler reads at the field ("" where nothing is text)
    };
    // Nine of the twelve fields are filled. The two read-only ones are left out, and "ort" stays
    // empty to show that nothing spills over. The PIN is stored as typed but drawn as one asterisk
    // for each character.
    const Case cases[] = {
        {"name", "Jürgen Müller-Öztürk", "Jürgen Müller-Öztürk", "Jürgen Müller-Öztürk"},
        {"2", "31.12.1980", "31.12.1980", "31.12.1980"},  // by its number
        {"plz", "10115", "10115", "10115"},
        {"bemerkung", "Kosten: 5 € (Porto)\nzweite Zeile", "Kosten: 5 € (Porto)\nzweite Zeile",
         "Kosten:5€(Porto)zweiteZeile"},
        {"zustimmung", "an", "an", ""},
        {"zahlung", "Karte", "Karte", ""},
        {"land", "Österreich", "AT", "Österreich"},  // given as shown, stored as its value
        {"stadt", "Hamburg", "Hamburg", "Hamburg"},  // an editable combo box takes any text
        {"pin", "1234", "1234", "****"},
    };
    std::vector<FieldValue> values;
    for (const Case& c : cases) values.push_back({c.field, c.given});
    // The result is the number of fields filled, one for each value given.
    EXPECT_EQ(fill_form(form.string(), path("aus.pdf"), values), 9);

    const Form filled = read_form(path("aus.pdf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // `find_field` takes a number as well as a name, so the "2" of the case finds the birth
        // date again. The lookup by widget knows only full names, hence `field.full_name` below.
        const FormField& field = find_field(filled, c.field);
        EXPECT_EQ(field.value, c.stored);
        // The check box and the radio group draw no text, so their look is checked by appearance
        // state further down.
        if (*c.shown) {
            EXPECT_EQ(without_spaces(text_at_field(dir / "aus.pdf", field.full_name)), without_spaces(c.shown));
        }
    }
    EXPECT_EQ(find_field(filled, "aktenzeichen").value, "AZ-17") << "values not given stay";
    EXPECT_EQ(find_field(filled, "ort").value, "");

    // The check box shows its "on" appearance, the radio button on page 2 its own.
    QPDF pdf;
    pdf.processFile(path("aus.pdf").c_str());
    QPDFAcroFormDocumentHelper forms(pdf);
    // Only buttons carry an appearance state, so the list has three entries in page order: the
    // check box, the "Bar" button on page 1, which is off, and the "Karte" button on page 2.
    Strings states;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages())
        for (auto& widget : forms.getWidgetAnnotationsForPage(page))
            if (!widget.getAppearanceState().empty()) states.push_back(widget.getAppearanceState());
    EXPECT_EQ(states, (Strings{"/Ja", "/Off", "/Karte"}));
    // A missing key reads as null, which is not a boolean. If the flag were set, viewers would be
    // asked to draw the fields anew.
    EXPECT_FALSE(pdf.getRoot().getKey("/AcroForm").getKey("/NeedAppearances").isBool())
        << "every changed field has its own appearance";
}

TEST_F(FormsTest, ValuesTheFormCannotTakeAreRefusedAndNothingIsWritten) {
    // An empty message means that the value is accepted. "1011ä" has five letters but six bytes in
    // UTF-8, so the limit must count letters. "GR" is a real option, but its shown text "Ελλάδα"
    // cannot be drawn; the λ occurs twice and is named once. The form has twelve fields, so "13"
    // is no number of a field.
    const std::pair<FieldValue, const char*> cases[] = {
        {{"gebdat", "01.01.19800"}, "Das Feld „Geburtsdatum“ nimmt höchstens 10 Zeichen auf, eingegeben sind 11."},
        {{"plz", "1011ä"}, ""},  // five letters fit five cells
        {{"land", "Schweiz"},
         "Das Feld „Land“ bietet „Schweiz“ nicht an. Möglich sind: „Deutschland“, „Österreich“, „Ελλάδα“."},
        {{"land", "GR"},
         "Das Feld „Land“ kann diese Zeichen nicht darstellen: Ε (U+0395), λ (U+03BB), ά (U+03AC), δ (U+03B4), "
         "α (U+03B1). Bitte wählen Sie einen anderen Eintrag."},
        {{"zahlung", "Scheck"}, "Das Feld „Zahlungsart“ bietet „Scheck“ nicht an. Möglich sind: „Bar“, „Karte“."},
        {{"aktenzeichen", "X"}, "Das Feld „Aktenzeichen“ ist nur lesbar und kann nicht geändert werden."},
        {{"summe", "5"}, "Das Feld „Summe“ wird vom Formular selbst berechnet und kann nicht geändert werden."},
        {{"zustimmung", "ja"}, "Das Feld „Ich stimme zu“ ist ein Kontrollkästchen: bitte „an“ oder „aus“ angeben."},
        {{"name", "Li 王五"},
         "Das Feld „Name laut Ausweis“ kann diese Zeichen nicht darstellen: 王 (U+738B), 五 (U+4E94). Bitte geben Sie "
         "den Wert ohne sie ein."},
        {{"name", "a\nb"}, "Das Feld „Name laut Ausweis“ ist einzeilig: bitte den Wert ohne Zeilenumbruch eingeben."},
        {{"13", "x"}, "Das Formular hat kein Feld „13“. Die Namen und Nummern der Felder nennt „ferolin-cli form-fields“."},
    };
    for (const auto& [value, message] : cases) {
        SCOPED_TRACE(value.field + "=" + value.value);
        // The accepted case leaves a file behind, which would make the next refusal look as if it
        // had written one. Removing a file that is not there is no error.
        std::filesystem::remove(path("aus.pdf"));
        // A good value comes before the one under test, so a refusal also shows that the values
        // before it are not saved on their own. `failure_of` gives an empty text when nothing was
        // thrown.
        EXPECT_EQ(failure_of([&] { fill_form(form.string(), path("aus.pdf"), {{"name", "Erika"}, value}); }), message);
        // `!*message` is true for the empty message, so the file must exist exactly when the value
        // was accepted.
        EXPECT_EQ(std::filesystem::exists(path("aus.pdf")), !*message);
    }
}

TEST_F(FormsTest, FormsWithoutFillableFieldsSayWhy) {
    write_file(dir / "xfa.pdf", test_support::xfa_only_form_pdf());
    test_support::write_test_pdf(dir / "leer.pdf", {.pages = 1});
    EXPECT_EQ(form_summary(read_form(path("xfa.pdf"))), XFA_ONLY);
    EXPECT_EQ(form_summary(read_form(path("leer.pdf"))), NO_FORM);
    // The summary has no full stop, the error message adds one. The text for a file without a form
    // is the same in both places.
    EXPECT_EQ(failure_of([&] { fill_form(path("xfa.pdf"), path("aus.pdf"), {{"a", "b"}}); }), std::string(XFA_ONLY) + ".");
    EXPECT_EQ(failure_of([&] { fill_form(path("leer.pdf"), path("aus.pdf"), {{"a", "b"}}); }), NO_FORM);
}

TEST_F(FormsTest, ASignedFormIsSavedOnlyWhenItsSignatureMayBreak) {
    QPDF pdf;
    pdf.processFile(form.c_str());
    // Field and widget are one object here. Its contents and byte range are only fillers: a
    // signature value being present is enough for the form to count as signed. The object is
    // indirect so that the page and the form can both refer to the same one.
    auto signature = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (signatur) /Rect [0 0 0 0] /F 4 "
        "/V << /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 0 0 0] >> >>"));
    auto page = QPDFPageDocumentHelper(pdf).getAllPages().front().getObjectHandle();
    signature.replaceKey("/P", page);
    // A widget has to be listed twice: among the page's annotations, and below among the form's
    // fields.
    page.getKey("/Annots").appendItem(signature);
    pdf.getRoot().getKey("/AcroForm").getKey("/Fields").appendItem(signature);
    const std::string written = path("signiert.pdf");  // the writer keeps the name it is given
    QPDFWriter writer(pdf, written.c_str());
    writer.write();

    EXPECT_TRUE(read_form(path("signiert.pdf")).signed_form);
    // The refusal joins the general warning about the signature with the note that nothing was
    // saved, and the next check holds it to that.
    EXPECT_EQ(failure_of([&] { fill_form(path("signiert.pdf"), path("aus.pdf"), {{"name", "Erika"}}); }),
              std::string(SIGNATURE_WILL_BREAK) + " Es wurde nichts gespeichert.");
    EXPECT_FALSE(std::filesystem::exists(path("aus.pdf")));
    // The same call goes through once the caller has agreed that the signature may break.
    fill_form(path("signiert.pdf"), path("aus.pdf"), {{"name", "Erika"}}, {.signature_may_break = true});
    EXPECT_EQ(find_field(read_form(path("aus.pdf")), "name").value, "Erika");
}

TEST_F(FormsTest, AClosedFormShowsItsValuesInThePageAndHasNoFieldsLeft) {
    // One value is given for each page, so the closing of fields is checked on both.
    fill_form(form.string(), path("fest.pdf"), {{"name", "Erika Muster"}, {"ort", "Köln"}}, {.flatten = true});
    EXPECT_EQ(form_summary(read_form(path("fest.pdf"))), NO_FORM);
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path("fest.pdf")));
    // With the fields gone, any text found must belong to the page itself. The page object lives
    // until the end of the statement, and the bytes are a copy of their own, so they may be used
    // afterwards.
    const auto first = std::unique_ptr<poppler::page>(document->create_page(0))->text().to_utf8();
    const auto second = std::unique_ptr<poppler::page>(document->create_page(1))->text().to_utf8();
    EXPECT_NE(std::string(first.begin(), first.end()).find("Erika Muster"), std::string::npos);
    EXPECT_NE(std::string(first.begin(), first.end()).find("AZ-17"), std::string::npos) << "unchanged values stay too";
    EXPECT_NE(std::string(second.begin(), second.end()).find("Köln"), std::string::npos);
}

TEST_F(FormsTest, EmptyRequiredFieldsAreNamed) {
    const Form read = read_form(form.string());
    // Without new values only what the file holds counts. Values given are laid over it, so each
    // one takes its field off the list. The names come back bare, ready for the question to the
    // user.
    EXPECT_EQ(empty_required_fields(read, {}), (Strings{"Name laut Ausweis", "Geburtsdatum"}));
    EXPECT_EQ(empty_required_fields(read, {{"name", "Erika"}}), (Strings{"Geburtsdatum"}));
    EXPECT_EQ(empty_required_fields(read, {{"name", "Erika"}, {"gebdat", "1.1.1990"}}), Strings{});
}

TEST(FormValueLines, NamesAndValuesPerLine) {
    // The text has a byte order mark, a comment line, both kinds of line end and a blank line,
    // none of which may reach a name or value. The first "=" divides a line, so later ones belong
    // to the value: "name" gets "Erika = Muster".
    const auto values = parse_value_lines("\xEF\xBB\xBF# Antrag\r\nname=Erika = Muster\r\n\nzustimmung=an\nleer=\n");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].field, "name");
    EXPECT_EQ(values[0].value, "Erika = Muster");
    EXPECT_EQ(values[1].value, "an");
    // An empty value is kept as an entry, so a line can ask for a field to be emptied.
    EXPECT_EQ(values[2].value, "");
    // Lines are counted from 1, and the message quotes the faulty line in full.
    EXPECT_EQ(failure_of([] { parse_value_lines("name=a\nohne Gleichheitszeichen\n"); }),
              "Zeile 2 hat nicht die Form NAME=WERT: „ohne Gleichheitszeichen“");
}

// A comb field puts one letter in the middle of each of its cells.
TEST(FormAppearance, CombLettersSitInTheirCells) {
    // Five cells over a width of 100 make each cell 20 wide, with centres at 10, 30, 50, 70 and
    // 90.
    const std::string content = text_appearance({.width = 100, .height = 20, .default_appearance = "/Helv 10 Tf 0 g",
                                                  .comb = true, .max_length = 5},
                                                 "11111");
    std::vector<double> starts;
    // Each letter is placed by a matrix of the form "1 0 0 1 x y". The search text is eight
    // characters long, so x begins eight further on, and `stod` stops at the space after it.
    for (std::size_t at = 0; (at = content.find("1 0 0 1 ", at)) != std::string::npos; at += 8)
        starts.push_back(std::stod(content.substr(at + 8)));
    ASSERT_EQ(starts.size(), 5u) << content;
    const double one = 5.56;  // the width of "1" at 10 pt
    // A letter starts half its width before the centre of its cell: 10 - 2.78 = 7.22 for the
    // first, 27.22 for the second.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(starts[i] + one / 2, 20 * i + 10, 0.01);
}

}  // namespace
}  // namespace ferolin
