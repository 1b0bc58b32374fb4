// What a file held besides its pages: tags, bookmarks, form fields, attachments, page labels,
// language and XMP survive every tool; page subsets keep what belongs to their pages.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/operations/arranging.h"
#include "ferolin/operations/merging.h"
#include "ferolin/operations/compression.h"
#include "ferolin/operations/forms.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_operations.h"
#include "ferolin/operations/protection.h"
#include "ferolin/operations/signing.h"
#include "ferolin/operations/stamping.h"
#include "support/fixtures.h"

namespace ferolin {
namespace {

using test_support::page_labels;
using test_support::TempDir;
using test_support::write_test_pdf;
using Strings = std::vector<std::string>;

std::string run(const std::string& command) {
    std::string output;
    // The pointer closes the pipe on every way out of the function, even if append throws. pclose
    // also waits for the command to end; its exit status is not looked at.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    char buffer[4096];
    // Exactly n bytes are appended, so short reads and zero bytes in the output are kept right.
    // The loop ends when a read yields nothing.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) output.append(buffer, n);
    return output;
}

// Whether poppler finds the document tagged and with a form.
std::string poppler_says(const std::string& path) {
    // sed keeps the two lines, paste joins them with a comma and the last sed puts a space after
    // it. "Tagged: yes, Form: AcroForm" has 27 characters, so the cut removes just the line end
    // behind it.
    return run("pdfinfo '" + path + "' | sed -n 's/^\\(Tagged\\|Form\\): *\\(.*\\)/\\1: \\2/p' | paste -sd, | sed 's/,/, /'")
        .substr(0, 27);
}

// What a reader finds in a document beyond the page content, read back with qpdf.
struct Holdings {
    Strings bookmarks;       // "Kapitel 1 -> 1", two spaces more per level, pages 1-based
    Strings tagged_pages;    // the page label of each paragraph element, in tree order
    // Stays false for a document without tags, so a tool that drops the tags differs from the
    // original here too.
    bool structure_sound = false;  // every page reference of the tags is a page of the document
                                   // and each page's parent-tree entry names its paragraph
    Strings fields;          // fully qualified names of the fields with a widget on a page
    Strings attachments;
    Strings page_label_styles;  // "r1", "D1", … per page
    std::string language, title;
    bool xmp_has_title = false, pdfa = false, encrypted = false;
    int page_objects = 0;  // objects of type /Page in the whole file, reachable or not written

    // The default compares every member, so a member added to this struct is checked at once by
    // all tests that compare whole Holdings.
    bool operator==(const Holdings&) const = default;
};

// Walks the outline depth first, each bookmark before its children, so the flat list shows the
// order and, by its indent, the nesting. `pages` maps page objects to positions counted from 0.
void read_bookmarks(QPDFOutlineDocumentHelper& helper, std::vector<QPDFOutlineObjectHelper> items,
                    const std::map<QPDFObjGen, int>& pages, const std::string& indent, Strings& out) {
    for (auto& item : items) {
        const auto page = item.getDestPage();
        // A bookmark without a target page yields a direct null, which has no object number to
        // look up. It is written with "?", like one whose page is not in the document.
        const auto found = page.isIndirect() ? pages.find(page.getObjGen()) : pages.end();
        out.push_back(indent + item.getTitle() + " -> " +
                      (found == pages.end() ? std::string("?") : std::to_string(found->second + 1)));
        read_bookmarks(helper, item.getKids(), pages, indent + "  ", out);
    }
}

std::string xmp_in(QPDF& pdf) {
    auto metadata = pdf.getRoot().getKey("/Metadata");
    // A document without XMP gives an empty text, which holdings() takes as having neither title
    // nor PDF/A mark.
    if (!metadata.isStream()) return "";
    auto data = metadata.getStreamData();
    // The buffer has no closing zero byte, so its length has to be passed along.
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

std::string xmp_of(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    return xmp_in(pdf);
}

// Reads the file afresh from disk, so the result tells what was really written. No password is
// given: a file that needs one makes processFile throw.
Holdings holdings(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    Holdings result;
    result.encrypted = pdf.isEncrypted();
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    const auto labels = page_labels(path);
    std::map<QPDFObjGen, int> page_index;
    // Tags and bookmarks refer to page objects, not page numbers. This map turns an object into
    // its position and at the same time tells whether it is a page of the document at all.
    for (std::size_t i = 0; i < pages.size(); ++i) page_index[pages[i].getObjectHandle().getObjGen()] = static_cast<int>(i);
    // This looks at all objects, not at the page tree. A page left out of the tree but still held
    // by a bookmark or tag would raise the count: after extracting two of three pages it must be
    // 2.
    for (auto& object : pdf.getAllObjects()) {
        if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page")) ++result.page_objects;
    }

    QPDFOutlineDocumentHelper outlines(pdf);
    read_bookmarks(outlines, outlines.getTopLevelOutlines(), page_index, "", result.bookmarks);

    auto root = pdf.getRoot();
    auto structure = root.getKey("/StructTreeRoot");
    if (structure.isDictionary()) {
        // Assumed sound at first; the checks that follow can only turn it to false.
        result.structure_sound = true;
        std::vector<QPDFObjectHandle> pending{structure};
        std::set<QPDFObjGen> paragraphs;
        while (!pending.empty()) {
            auto element = pending.back();
            pending.pop_back();
            auto page = element.getKey("/Pg");
            // Elements such as the root have no /Pg of their own and pass. One that names a page
            // must name a page of this document, otherwise the tag hangs on a page that is gone.
            if (!page.isNull() && !page_index.count(page.getObjGen())) result.structure_sound = false;
            // Only paragraphs enter the list. A figure is walked through like the rest but adds no
            // label.
            if (element.getKey("/S").isNameAndEquals("/P")) {
                result.tagged_pages.push_back(page_index.count(page.getObjGen()) ? labels[page_index[page.getObjGen()]]
                                                                                  : "?");
                paragraphs.insert(element.getObjGen());
            }
            // /K may be an array or a single kid. A single one is wrapped in a list so that both
            // take the same path, and a missing one becomes a list with a null that is passed
            // over.
            auto kids = element.getKey("/K");
            auto list = kids.isArray() ? kids.getArrayAsVector() : std::vector<QPDFObjectHandle>{kids};
            // The stack gives back what was pushed last, so the kids go on it in reverse. For kids
            // A and B, B is pushed first; A comes off next and is finished with all below it
            // before B.
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                // An object reference points to something like an annotation and is no element of
                // the tree. Kids that are plain numbers are marked content and end the descent as
                // well.
                if (it->isDictionary() && it->getKey("/Type").isNameAndEquals("/OBJR")) continue;
                if (it->isDictionary()) pending.push_back(*it);
            }
        }
        // Only a /Nums array in the root of the parent tree is read. A tree divided into /Kids
        // would leave `entries` empty, and its pages would count as unsound.
        auto nums = structure.getKey("/ParentTree").getKey("/Nums");
        std::map<long long, QPDFObjectHandle> entries;
        // Keys and values alternate: in [0 a 1 b] the steps i = 0 and i = 2 store a under 0 and b
        // under 1.
        for (int i = 0; i + 1 < nums.getArrayNItems(); i += 2) entries[nums.getArrayItem(i).getIntValue()] = nums.getArrayItem(i + 1);
        for (auto& page : pages) {
            auto key = page.getObjectHandle().getKey("/StructParents");
            // Every page must have a key with an entry in a tagged document. Even one page without
            // it makes the structure unsound.
            if (!key.isInteger() || !entries.count(key.getIntValue())) {
                result.structure_sound = false;
                continue;
            }
            // Position 0 of the entry belongs to marked content 0, the page's own paragraph.
            // Whatever a tool adds has to come after it.
            auto paragraph = entries[key.getIntValue()].getArrayItem(0);
            // The link is checked both ways: the entry must name a paragraph met in the tree walk,
            // and that paragraph must name this very page.
            if (!paragraphs.count(paragraph.getObjGen()) || paragraph.getKey("/Pg").getObjGen() != page.getObjectHandle().getObjGen())
                result.structure_sound = false;
        }
    }

    QPDFAcroFormDocumentHelper forms(pdf);
    for (auto& page : pages) {
        // Starting from the widgets on the pages leaves out fields that have no widget there. A
        // field with widgets on two pages would appear twice.
        for (auto& widget : forms.getWidgetAnnotationsForPage(page)) {
            auto field = forms.getFieldForAnnotation(widget);
            // A field works when the form lists it (its top ancestor) and its widget is on a page.
            auto top = field.getTopLevelField();
            bool listed = false;
            // The helpers are made anew on each call, so objects are compared by their numbers.
            // Both sides climb to the top ancestor because the form's own list holds only the
            // outermost fields.
            for (auto listed_field : forms.getFormFields()) listed = listed || listed_field.getTopLevelField().getObjectHandle().getObjGen() == top.getObjectHandle().getObjGen();
            if (listed) result.fields.push_back(field.getFullyQualifiedName());
        }
    }
    // Widgets are found in page order. Sorting makes the list independent of it, so rearranged
    // pages still give P-1, P-2, P-3.
    std::sort(result.fields.begin(), result.fields.end());
    for (auto& [name, file] : QPDFEmbeddedFileDocumentHelper(pdf).getEmbeddedFiles()) result.attachments.push_back(name);

    QPDFPageLabelDocumentHelper page_label_helper(pdf);
    // Without page labels the loop does not start and the list stays empty.
    for (std::size_t i = 0; page_label_helper.hasPageLabels() && i < pages.size(); ++i) {
        auto label = page_label_helper.getLabelForPage(static_cast<long long>(i));
        auto start = label.getKey("/St");
        // The name loses its slash and the number follows: /D with /St 4 becomes "D4". A label
        // without /St starts at 1.
        result.page_label_styles.push_back(label.getKey("/S").getName().substr(1) +
                                           std::to_string(start.isInteger() ? start.getIntValue() : 1));
    }
    if (root.getKey("/Lang").isString()) result.language = root.getKey("/Lang").getUTF8Value();
    auto title = pdf.getTrailer().getKey("/Info").getKey("/Title");
    if (title.isString()) result.title = title.getUTF8Value();
    if (const std::string xmp = xmp_in(pdf); !xmp.empty()) {
        // The brackets demand that the title is the whole text of an element, not a part of a
        // longer one. An empty title does not count as found.
        result.xmp_has_title = !result.title.empty() && xmp.find(">" + result.title + "<") != std::string::npos;
        result.pdfa = xmp.find("pdfaid:part=\"2\"") != std::string::npos;
    }
    return result;
}

// The rich three-page fixture as it reads before any tool touched it.
Holdings rich_original() {
    // Returned by value, so each test takes a copy and changes just what its tool may change.
    // Everything it leaves alone is thereby required to survive.
    Holdings expected;
    expected.bookmarks = {"Kapitel 1 -> 1", "  Abschnitt 1.1 -> 2", "Kapitel 2 -> 2", "Kapitel 3 -> 3"};
    expected.tagged_pages = {"P1", "P2", "P3"};
    expected.structure_sound = true;
    expected.fields = {"P-1", "P-2", "P-3"};
    expected.attachments = {"notiz.txt"};
    // The first page has a roman label and the second starts decimal numbering at 1 again, so
    // labels that were merely renumbered by position would be noticed.
    expected.page_label_styles = {"r1", "D1", "D2"};
    expected.language = "de-DE";
    expected.title = "Bericht";
    expected.xmp_has_title = expected.pdfa = true;
    expected.page_objects = 3;
    return expected;
}

class KeepingTest : public ::testing::Test {
protected:
    void SetUp() override {
        probe_components();
        write_test_pdf(dir / "bericht.pdf", {.pages = 3, .title = "Bericht", .rich = true});
        // The fixture is checked before any tool runs, so a later difference comes from the tool.
        // If this fails, the test body does not run.
        ASSERT_EQ(holdings(dir / "bericht.pdf"), rich_original());
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
};

TEST_F(KeepingTest, WholeDocumentToolsKeepEverything) {
    const std::string in = path("bericht.pdf"), out = path("out.pdf");
    const std::vector<std::pair<std::string, std::function<void()>>> tools = {
        {"rotate", [&] { rotate_pdf(in, out, 90); }},
        {"decrypt", [&] { decrypt_pdf(in, out, ""); }},
        {"compress", [&] { compress_pdf(in, out, "mittel"); }},
        {"fill", [&] { fill_form(in, out, {{"P-2", "Wert"}}); }},
#if FEROLIN_WITH_MUPDF
        {"watermark", [&] { add_watermark_text(in, out, "ENTWURF", 40, 0.3); }},
        {"page numbers", [&] { add_page_numbers(in, out, 1, "unten-mitte"); }},
#endif
    };
    for (const auto& [name, tool] : tools) {
        SCOPED_TRACE(name);
        // The tools share one output path. Without this, one that wrote nothing would be judged by
        // the file of the tool before it.
        std::filesystem::remove(out);
        tool();
        EXPECT_EQ(holdings(out), rich_original());
        EXPECT_EQ(page_labels(out), (Strings{"P1", "P2", "P3"}));
        EXPECT_EQ(poppler_says(out), "Tagged: yes, Form: AcroForm");
    }
    // Encryption stands outside the table because holdings() opens files without a password. Its
    // result is decrypted first and then compared.
    encrypt_pdf(in, out, "geheim");
    decrypt_pdf(out, path("wieder.pdf"), "geheim");
    EXPECT_EQ(holdings(dir / "wieder.pdf"), rich_original()) << "kept through encryption and back";
}

// Fills every field of the form with its own name, as a form-filling program does, and returns
// the text that poppler reads from the filled file.
std::string fill_and_read(const std::string& path) {
    // The form is filled through qpdf itself and not through fill_form, so it shows that the form
    // still works for another program.
    QPDF pdf;
    pdf.processFile(path.c_str());
    QPDFAcroFormDocumentHelper forms(pdf);
    for (auto& field : forms.getFormFields()) {
        field.setV("Wert " + field.getFullyQualifiedName());
        // pdftotext reads what is drawn, not the stored value, so each widget needs a new
        // appearance after setV.
        for (auto& widget : forms.getAnnotationsForField(field)) field.generateAppearance(widget);
    }
    const std::string filled = path + ".filled.pdf";
    // The file name sits in a variable because the writer uses it until write() is done; a
    // temporary string would be gone by then.
    QPDFWriter writer(pdf, filled.c_str());
    writer.write();
    return run("pdftotext '" + filled + "' -");
}

TEST_F(KeepingTest, FormsStayFillableAfterRotationAndProtection) {
    rotate_pdf(path("bericht.pdf"), path("r.pdf"), 90);
    encrypt_pdf(path("r.pdf"), path("e.pdf"), "x");
    decrypt_pdf(path("e.pdf"), path("d.pdf"), "x");
    const std::string text = fill_and_read(path("d.pdf"));
    // Each field holds its own name as its value, so a field that was lost or now shares its value
    // with another leaves one of the texts missing.
    for (const char* value : {"Wert P-1", "Wert P-2", "Wert P-3"}) EXPECT_NE(text.find(value), std::string::npos) << text;
}

#if FEROLIN_WITH_MUPDF
// The page's content streams, joined.
std::string page_content(const std::string& path, int index) {
    // `index` counts from 0, and at() throws for a page that does not exist. Streams are appended
    // in drawing order, so an offset in the result tells what is drawn before what.
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::string content;
    for (auto& stream : QPDFPageDocumentHelper(pdf).getAllPages().at(index).getPageContents()) {
        auto data = stream.getStreamData();
        content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    return content;
}

TEST_F(KeepingTest, ASignatureInATaggedFileIsAFigureWithItsName) {
    sign_pdf(path("bericht.pdf"), path("s.pdf"), {2}, std::string("15.12.2026"), std::nullopt,
             std::string("Max Muster"), "unten-rechts");
    auto expected = rich_original();
    // The date is a paragraph and is read last, after the three original ones. The figure is not
    // in this list, which is why it is examined separately below.
    expected.tagged_pages = {"P1", "P2", "P3", "P2"};  // the date, a paragraph of page 2
    EXPECT_EQ(holdings(path("s.pdf")), expected);

    QPDF pdf;
    pdf.processFile(path("s.pdf").c_str());
    auto page = QPDFPageDocumentHelper(pdf).getAllPages().at(1).getObjectHandle();
    auto nums = pdf.getRoot().getKey("/StructTreeRoot").getKey("/ParentTree").getKey("/Nums");
    // Starts as null, so if no key matches the page the assertion below stops the test before
    // anything is indexed.
    QPDFObjectHandle entry = QPDFObjectHandle::newNull();
    for (int i = 0; i + 1 < nums.getArrayNItems(); i += 2) {
        if (nums.getArrayItem(i).getIntValue() == page.getKey("/StructParents").getIntValue()) entry = nums.getArrayItem(i + 1);
    }
    ASSERT_TRUE(entry.isArray());
    ASSERT_EQ(entry.getArrayNItems(), 3) << "the page's paragraph, the figure, the date";
    // The position in the entry equals the number of the marked content: 0 is the old paragraph, 1
    // the figure, 2 the date. The figure's /K and the content stream have to show the same 1.
    auto figure = entry.getArrayItem(1);
    EXPECT_EQ(figure.getKey("/S").getName(), "/Figure");
    EXPECT_EQ(figure.getKey("/Alt").getUTF8Value(), "Max Muster");
    EXPECT_EQ(figure.getKey("/K").getIntValue(), 1);
    EXPECT_EQ(figure.getKey("/Pg").getObjGen(), page.getObjGen());
    const std::string content = page_content(path("s.pdf"), 1);
    const auto start = content.find("/Figure << /MCID 1 >> BDC");
    ASSERT_NE(start, std::string::npos) << content;
    // Both searches begin at the figure, so they find the first text shown and the first end mark
    // after it. If no text follows, find returns the largest possible value and the comparison
    // fails.
    EXPECT_LT(content.find(" Tj", start), content.find("EMC", start)) << "the name lies inside the figure";
    EXPECT_NE(content.find("/P << /MCID 2 >> BDC"), std::string::npos) << content;
}

TEST_F(KeepingTest, StampsAreArtifactsThatScreenReadersSkip) {
    add_watermark_text(path("bericht.pdf"), path("w.pdf"), "ENTWURF", 40, 0.3);
    add_page_numbers(path("bericht.pdf"), path("n.pdf"), 1, "unten-mitte");
    for (const auto& [file, kind] : {std::pair("w.pdf", "/Watermark"), std::pair("n.pdf", "/Footer")}) {
        const std::string content = page_content(path(file), 1);
        // Marked as an artifact, the stamp needs no structure element, which is why the
        // whole-document test can expect unchanged tags for these two tools.
        const auto start = content.find(std::string("/Artifact << /Type /Pagination /Subtype ") + kind + " >> BDC");
        ASSERT_NE(start, std::string::npos) << content;
        const auto shown = content.find(" Tj", start);
        EXPECT_LT(shown, content.find("EMC", start)) << "the stamped text lies inside the artifact";
        // The search starts behind the end mark of the artifact, so any text drawn after it on the
        // page would be found.
        EXPECT_EQ(content.find(" Tj", content.find("EMC", start)), std::string::npos) << "nothing stamped after it";
    }
}
#endif

TEST_F(KeepingTest, NewTitleReachesXmpAndTheRestStays) {
    // The author holds two umlauts as UTF-8 bytes and an ampersand: the XMP must keep the former
    // as they are and escape the latter.
    set_pdf_metadata(path("bericht.pdf"), path("neu.pdf"), "Jahresbericht", "J\xc3\xb6rg & Gr\xc3\xbcn");
    // Only the title is changed here. As holdings() looks for the current title in the XMP, the
    // comparison also demands that the new one has arrived there.
    auto expected = rich_original();
    expected.title = "Jahresbericht";
    EXPECT_EQ(holdings(dir / "neu.pdf"), expected);
    const std::string xmp = xmp_of(dir / "neu.pdf");
    EXPECT_NE(xmp.find("<dc:creator><rdf:Seq><rdf:li>J\xc3\xb6rg &amp; Gr\xc3\xbcn</rdf:li></rdf:Seq></dc:creator>"),
              std::string::npos) << xmp;
    EXPECT_NE(xmp.find("<xmp:ModifyDate>20"), std::string::npos) << xmp;
    EXPECT_EQ(xmp.find(">Bericht<"), std::string::npos) << "the old title is gone from XMP";
}

// Pages in a new order take what belongs to them along; a repeated page is a copy of its look.
TEST_F(KeepingTest, ArrangedPagesKeepWhatBelongsToThem) {
    // Old page 3 becomes page 1, old 1 becomes 2 and old 2 becomes 3. A bookmark to old page 2
    // therefore leads to 3, while tags and fields keep their own order.
    arrange_pages(path("bericht.pdf"), path("a.pdf"), {3, 1, 2});
    Holdings arranged = rich_original();
    arranged.bookmarks = {"Kapitel 1 -> 2", "  Abschnitt 1.1 -> 3", "Kapitel 2 -> 3", "Kapitel 3 -> 1"};
    arranged.page_label_styles = {"D2", "r1", "D1"};
    EXPECT_EQ(holdings(dir / "a.pdf"), arranged);
    EXPECT_EQ(page_labels(dir / "a.pdf"), (Strings{"P3", "P1", "P2"}));
    EXPECT_EQ(poppler_says(path("a.pdf")), "Tagged: yes, Form: AcroForm");

    // Page 2 twice and nothing else. The bookmarks lead to the first copy, and both copies keep
    // the label D1.
    arrange_pages(path("bericht.pdf"), path("b.pdf"), {2, 2});
    const Holdings repeated = holdings(dir / "b.pdf");
    EXPECT_EQ(repeated.fields, (Strings{"P-2"})) << "a field lives on one page";
    // "Kapitel 1" led to a page that is gone and goes with it. Its child stays and moves up to the
    // top level, hence without indent.
    EXPECT_EQ(repeated.bookmarks, (Strings{"Abschnitt 1.1 -> 1", "Kapitel 2 -> 1"}));
    EXPECT_EQ(repeated.page_label_styles, (Strings{"D1", "D1"}));
    EXPECT_EQ(page_labels(dir / "b.pdf"), (Strings{"P2", "P2"}));
}

TEST_F(KeepingTest, PageSubsetsKeepWhatBelongsToTheirPages) {
    extract_pages(path("bericht.pdf"), path("x.pdf"), 2, 3);
    Holdings extracted = rich_original();
    extracted.bookmarks = {"Abschnitt 1.1 -> 1", "Kapitel 2 -> 1", "Kapitel 3 -> 2"};
    extracted.tagged_pages = {"P2", "P3"};
    extracted.fields = {"P-2", "P-3"};
    extracted.page_label_styles = {"D1", "D2"};
    // The dropped page must leave the file altogether and not stay behind as an object that tags
    // or bookmarks hold on to.
    extracted.page_objects = 2;
    EXPECT_EQ(holdings(dir / "x.pdf"), extracted);

    remove_pages(path("bericht.pdf"), path("r.pdf"), {2});
    Holdings removed = rich_original();
    // Both bookmarks to page 2 go, the nested one included, and "Kapitel 3" now leads to 2. The
    // page label D2 stays, since it belongs to the page and not to its new position.
    removed.bookmarks = {"Kapitel 1 -> 1", "Kapitel 3 -> 2"};
    removed.tagged_pages = {"P1", "P3"};
    removed.fields = {"P-1", "P-3"};
    removed.page_label_styles = {"r1", "D2"};
    removed.page_objects = 2;
    EXPECT_EQ(holdings(dir / "r.pdf"), removed);

    const TempDir folder;
    ASSERT_EQ(split_pdf(path("bericht.pdf"), folder.path().string()), 3);
    // The middle page is the telling one: it has a nested bookmark whose parent is gone and a
    // label that does not match its place in the original.
    Holdings second = rich_original();
    second.bookmarks = {"Abschnitt 1.1 -> 1", "Kapitel 2 -> 1"};
    second.tagged_pages = {"P2"};
    second.fields = {"P-2"};
    second.page_label_styles = {"D1"};
    second.page_objects = 1;
    EXPECT_EQ(holdings(folder / "bericht_Seite_002.pdf"), second);
}

TEST_F(KeepingTest, MergeGroupsBookmarksPerFileAndKeepsEveryField) {
    write_test_pdf(dir / "plain.pdf", {.pages = 1, .label_prefix = "C"});
    // The same file twice makes every name collide: fields, attachments and the keys of the parent
    // tree.
    merge_pdfs({path("bericht.pdf"), path("bericht.pdf")}, path("twice.pdf"));
    const auto twice = holdings(dir / "twice.pdf");
    // Each input gets a bookmark of its own, named by its title, and its outline moves one level
    // down. The targets of the second file shift by the three pages of the first, so 1, 2, 3
    // become 4, 5, 6.
    EXPECT_EQ(twice.bookmarks, (Strings{"Bericht -> 1", "  Kapitel 1 -> 1", "    Abschnitt 1.1 -> 2", "  Kapitel 2 -> 2",
                                        "  Kapitel 3 -> 3", "Bericht -> 4", "  Kapitel 1 -> 4", "    Abschnitt 1.1 -> 5",
                                        "  Kapitel 2 -> 5", "  Kapitel 3 -> 6"}));
    EXPECT_EQ(twice.tagged_pages, (Strings{"P1", "P2", "P3", "P1", "P2", "P3"}));
    EXPECT_TRUE(twice.structure_sound);
    EXPECT_EQ(twice.fields.size(), 6u);
    // A set drops duplicates, so six entries prove that no two fields share a full name.
    EXPECT_EQ(std::set<std::string>(twice.fields.begin(), twice.fields.end()).size(), 6u) << "same names renamed";
    const std::string filled = fill_and_read(path("twice.pdf"));
    std::set<std::string> values;
    for (const auto& name : twice.fields) {
        if (filled.find("Wert " + name) != std::string::npos) values.insert(name);
    }
    // Filling the merged form shows that the renamed fields are separate: each of the six has its
    // own value on a page.
    EXPECT_EQ(values.size(), 6u) << filled;
    EXPECT_EQ(twice.attachments, (Strings{"notiz.txt", "notiz.txt (2)"}));
    EXPECT_EQ(twice.page_label_styles, (Strings{"r1", "D1", "D2", "r1", "D1", "D2"}));
    EXPECT_EQ(twice.title, "Bericht");

    merge_pdfs({path("bericht.pdf"), path("plain.pdf")}, path("mixed.pdf"));
    const auto mixed = holdings(dir / "mixed.pdf");
    // This input has no title, so its file name stands in for it.
    EXPECT_EQ(mixed.bookmarks.back(), "plain.pdf -> 4");
    EXPECT_TRUE(mixed.tagged_pages.empty()) << "tagged only when every input is";
    // The plain page brings no label, so it is counted by its place in the result: the fourth page
    // becomes D4.
    EXPECT_EQ(mixed.page_label_styles, (Strings{"r1", "D1", "D2", "D4"}));
    EXPECT_EQ(page_labels(dir / "mixed.pdf"), (Strings{"P1", "P2", "P3", "C1"}));
}

// Bookmarks as LaTeX's hyperref writes them: a GoTo action to a named destination whose entry
// in the names tree is a dictionary, and a /Dest by name. Each kept one leads to its page.
TEST_F(KeepingTest, BookmarksToNamedDestinationsKeepTheirTargets) {
    const auto content = [](const std::string& text) {
        // The length is taken from the drawn text, so the labels can change without making /Length
        // wrong.
        const std::string drawn = "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET";
        return "<< /Length " + std::to_string(drawn.size()) + " >>\nstream\n" + drawn + "\nendstream";
    };
    // The text breaks off after /Contents; each page adds the number of its own stream and closes
    // the dictionary.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 13 0 R "
                             ">> >> /Contents ";
    // The references count the list from 1: the pages are 3, 5 and 7, the outline is 9, the names
    // are 12 and 14. An object put in between would shift all numbers after it. The two bookmarks
    // and the two entries each use a different form, so every way to a target is walked.
    std::ofstream(dir / "latex.pdf", std::ios::binary) << test_support::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R /Names << /Dests 12 0 R >> >>",
         "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>", page + "4 0 R >>", content("P1"),
         page + "6 0 R >>", content("P2"), page + "8 0 R >>", content("P3"),
         "<< /Type /Outlines /First 10 0 R /Last 11 0 R /Count 2 >>",
         "<< /Title (Kapitel 2) /Parent 9 0 R /Next 11 0 R /A << /S /GoTo /D (section.2) >> >>",
         "<< /Title (Kapitel 3) /Parent 9 0 R /Prev 10 0 R /Dest (section.3) >>", "<< /Kids [14 0 R] >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Limits [(section.2) (section.3)] /Names [(section.2) << /D [5 0 R /XYZ 0 800 null] >> (section.3) "
         "[7 0 R /XYZ 0 800 null]] >>"},
        "/Root 1 0 R");
    extract_pages(path("latex.pdf"), path("teil.pdf"), 2, 3);
    EXPECT_EQ(holdings(dir / "teil.pdf").bookmarks, (Strings{"Kapitel 2 -> 1", "Kapitel 3 -> 2"}));
    // "Kapitel 2" led to page 2, which is not extracted. It has to disappear rather than lead
    // nowhere or to a wrong page.
    extract_pages(path("latex.pdf"), path("ende.pdf"), 3, 3);
    EXPECT_EQ(holdings(dir / "ende.pdf").bookmarks, (Strings{"Kapitel 3 -> 1"})) << "one whose page is gone goes";
    const TempDir parts;
    split_pdf(path("latex.pdf"), parts.path().string());
    EXPECT_EQ(holdings(parts / "latex_Seite_002.pdf").bookmarks, (Strings{"Kapitel 2 -> 1"}));
    // Both inputs define destinations of the same names. Each bookmark must follow its own file:
    // "Kapitel 2" leads to 2 in the first part and to 4 in the second.
    merge_pdfs({path("latex.pdf"), path("teil.pdf")}, path("beide.pdf"));
    EXPECT_EQ(holdings(dir / "beide.pdf").bookmarks,
              (Strings{"latex.pdf -> 1", "  Kapitel 2 -> 2", "  Kapitel 3 -> 3", "teil.pdf -> 4", "  Kapitel 2 -> 4",
                       "  Kapitel 3 -> 5"}));
}

// The names of the named destinations in the /Names /Dests tree of `path`.
Strings destination_names(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    Strings names;
    auto tree = pdf.getRoot().getKey("/Names").getKey("/Dests");
    // A document without named destinations gives an empty list.
    if (!tree.isDictionary()) return names;
    for (const auto& [name, value] : QPDFNameTreeObjectHelper(tree, pdf)) names.push_back(name);
    return names;
}

// Each part of a split carries the named destinations of its own page, not the document's: a
// document of many pages would otherwise grow with their square.
TEST_F(KeepingTest, EachPartCarriesTheNamedDestinationsOfItsOwnPages) {
    write_test_pdf(dir / "viele.pdf", {.pages = 400});
    {
        QPDF pdf;
        pdf.processFile(path("viele.pdf").c_str());
        auto entries = QPDFObjectHandle::newArray();
        int number = 0;
        for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            char name[32];
            // Three digits make the alphabetical order equal to the page order. A name tree has to
            // be sorted by its keys, and here the entries are simply appended.
            std::snprintf(name, sizeof name, "seite.%03d", ++number);
            entries.appendItem(QPDFObjectHandle::newString(name));
            entries.appendItem(QPDFObjectHandle::parse("[null /Fit]"));
            // The destination is parsed with null in the page's place, and the page object is put
            // in afterwards. It is an indirect object, so the array holds a reference and not a
            // copy of the page.
            entries.getArrayItem(entries.getArrayNItems() - 1).setArrayItem(0, page.getObjectHandle());
        }
        auto tree = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary({{"/Names", entries}}));
        pdf.getRoot().replaceKey("/Names", QPDFObjectHandle::newDictionary({{"/Dests", tree}}));
        const std::string written = path("benannt.pdf");  // the writer keeps the name it is given
        QPDFWriter writer(pdf, written.c_str());
        writer.write();
    }
    const TempDir parts;
    split_pdf(path("benannt.pdf"), parts.path().string());
    EXPECT_EQ(destination_names(parts / "benannt_Seite_001.pdf"), Strings{"seite.001"});
    EXPECT_EQ(destination_names(parts / "benannt_Seite_400.pdf"), Strings{"seite.400"});
    // A fair share of 400 pages is one four-hundredth. A fiftieth leaves eight times that for what
    // each file needs anyway, such as its catalog and font.
    EXPECT_LT(std::filesystem::file_size(parts / "benannt_Seite_400.pdf"),
              std::filesystem::file_size(dir / "benannt.pdf") / 50)
        << "one page's share of the file, not the whole tree";
    // A range must carry the names of all its pages and nothing beyond its two ends.
    extract_pages(path("benannt.pdf"), path("mitte.pdf"), 10, 12);
    EXPECT_EQ(destination_names(dir / "mitte.pdf"), (Strings{"seite.010", "seite.011", "seite.012"}));
}

TEST_F(KeepingTest, FilesThatOpenWithoutPasswordAreWorkedOnAndStayProtected) {
    // Only an owner password is set, so the file opens without one and is still encrypted.
    write_test_pdf(dir / "bank.pdf", {.pages = 3, .owner_password = "bank"});
    rotate_pdf(path("bank.pdf"), path("r.pdf"), 90);
    extract_pages(path("bank.pdf"), path("x.pdf"), 2, 3);
    EXPECT_EQ(page_labels(dir / "x.pdf"), (Strings{"P2", "P3"}));
    // holdings() opens these results without a password, so this also shows that they did not
    // become harder to open.
    for (const char* name : {"r.pdf", "x.pdf"}) EXPECT_TRUE(holdings(dir / name).encrypted) << name;
#if FEROLIN_WITH_MUPDF
    add_page_numbers(path("bank.pdf"), path("n.pdf"), 1, "unten-mitte");
    EXPECT_TRUE(holdings(dir / "n.pdf").encrypted);
#endif
    decrypt_pdf(path("bank.pdf"), path("offen.pdf"), "");
    EXPECT_FALSE(holdings(dir / "offen.pdf").encrypted);
    // Protected on request, with the new password instead of the owner's.
    EXPECT_TRUE(encrypt_pdf(path("bank.pdf"), path("e.pdf"), "x"));
    // count_pages is given no password, so the exception proves that the file can no longer be
    // opened without one.
    EXPECT_THROW(count_pages(path("e.pdf")), ProtectedFileError) << "it needs the new password now";
}

}  // namespace
}  // namespace ferolin
