/*
 * Builds PDFs for tests and reads back what became of them. write_test_pdf assembles a document in
 * memory with qpdf, lets make_rich hang tags, form fields and bookmarks on the finished pages, and
 * then writes it; add_bookmarks reopens a file and rewrites it. raw_pdf works without qpdf and
 * joins text objects by itself, as form_page_pdf needs. page_labels, document_title and
 * has_outlines open the file afresh, so they see what is on disk. page_labels depends on how
 * write_test_pdf shows a label: one literal string followed by Tj.
 */
#include "support/fixtures.h"

#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace ferolin::test_support {

// The title goes into the XML as it stands, so it must already be valid XML text; an ampersand,
// for example, has to arrive escaped.
std::string test_xmp(const std::string& title) {
    return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"2\" "
           "pdfaid:conformance=\"A\"/>\n"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
           "<rdf:li xml:lang=\"x-default\">" + title + "</rdf:li></rdf:Alt></dc:title></rdf:Description>\n"
           "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

namespace {

// Tags, a form field, bookmarks, page labels, language, XMP and an attachment (see TestPdf::rich).
void make_rich(QPDF& pdf, const TestPdf& fixture) {
    // The pages must exist before this runs, and their content must hold marked content number 0,
    // which write_test_pdf adds when `rich` is set.
    auto root = pdf.getRoot();
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    auto structure = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructTreeRoot >>"));
    auto document = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructElem /S /Document >>"));
    document.replaceKey("/P", structure);
    structure.replaceKey("/K", QPDFObjectHandle::newArray({document}));
    // Collects the number tree that leads from pages and widgets back to their structure elements.
    // With 3 pages, keys 0 to 2 belong to the pages and 3 to 5 to the widgets.
    auto parent_tree = QPDFObjectHandle::newArray();
    auto paragraphs = QPDFObjectHandle::newArray();
    auto fields = QPDFObjectHandle::newArray();
    auto outline = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    std::vector<QPDFObjectHandle> chapters;
    const int count = static_cast<int>(pages.size());
    for (int i = 0; i < count; ++i) {
        auto page = pages[i].getObjectHandle();
        // /K 0 is the marked content number of the label. Numbers restart on each page, so /Pg is
        // needed to say which page's 0 is meant.
        auto paragraph = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructElem /S /P /K 0 >>"));
        paragraph.replaceKey("/P", document);
        paragraph.replaceKey("/Pg", page);
        auto widget = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /Rect [72 600 300 630] /DA (/Helv 12 Tf 0 g) /V () >>"));
        widget.replaceKey("/T", QPDFObjectHandle::newUnicodeString(fixture.label_prefix + "-" + std::to_string(i + 1)));
        widget.replaceKey("/P", page);
        // Widget keys start at `count`, clear of the page keys 0 to count - 1. Both kinds share
        // one tree, so an overlap would lead to the wrong element.
        widget.replaceKey("/StructParent", QPDFObjectHandle::newInteger(count + i));
        auto form = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructElem /S /Form >>"));
        form.replaceKey("/P", document);
        form.replaceKey("/Pg", page);
        // A widget is no part of the content stream and has no marked content number, so its
        // element points to it by an object reference.
        auto reference = QPDFObjectHandle::parse("<< /Type /OBJR >>");
        reference.replaceKey("/Obj", widget);
        form.replaceKey("/K", reference);
        paragraphs.appendItem(paragraph);
        paragraphs.appendItem(form);
        page.replaceKey("/StructParents", QPDFObjectHandle::newInteger(i));
        page.replaceKey("/Annots", QPDFObjectHandle::newArray({widget}));
        parent_tree.appendItem(QPDFObjectHandle::newInteger(i));
        // A page's entry is an array indexed by marked content number; its single item 0 is the
        // paragraph.
        parent_tree.appendItem(QPDFObjectHandle::newArray({paragraph}));
        fields.appendItem(widget);
        auto chapter = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        chapter.replaceKey("/Title", QPDFObjectHandle::newUnicodeString("Kapitel " + std::to_string(i + 1)));
        // The parsed text can't name a page handle, so null holds its place until the next line
        // puts the page in.
        chapter.replaceKey("/Dest", QPDFObjectHandle::parse("[null /XYZ 0 800 0]"));
        chapter.getKey("/Dest").setArrayItem(0, page);
        chapter.replaceKey("/Parent", outline);
        chapters.push_back(chapter);
    }
    // Number tree keys must ascend, so the widget entries wait until the page entries are in.
    // `paragraphs` alternates paragraph and form element: for i = 1 of 3 pages, key 4 gets item 3,
    // the second page's form element.
    for (int i = 0; i < count; ++i) {
        parent_tree.appendItem(QPDFObjectHandle::newInteger(count + i));
        parent_tree.appendItem(paragraphs.getArrayItem(2 * i + 1));
    }
    document.replaceKey("/K", paragraphs);
    auto tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Nums", parent_tree);
    structure.replaceKey("/ParentTree", pdf.makeIndirectObject(tree));
    // The first unused key: 6 for 3 pages, whose entries take 0 to 5.
    structure.replaceKey("/ParentTreeNextKey", QPDFObjectHandle::newInteger(2 * count));
    root.replaceKey("/StructTreeRoot", structure);
    root.replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked true >>"));
    root.replaceKey("/Lang", QPDFObjectHandle::newString("de-DE"));
    auto form = QPDFObjectHandle::parse("<< /DA (/Helv 12 Tf 0 g) /DR << /Font << >> >> >>");
    form.getKey("/DR").getKey("/Font").replaceKey(
        "/Helv", pdf.makeIndirectObject(QPDFObjectHandle::parse(
                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")));
    form.replaceKey("/Fields", fields);
    root.replaceKey("/AcroForm", form);
    // Sibling links can be set only once all chapters exist. The first gets no /Prev and the last
    // no /Next, which ends the chain.
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        if (i > 0) chapters[i].replaceKey("/Prev", chapters[i - 1]);
        if (i + 1 < chapters.size()) chapters[i].replaceKey("/Next", chapters[i + 1]);
    }
    // The subentry opens page 2, so a one-page document goes without it.
    if (count >= 2) {
        auto section = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Abschnitt 1.1) /Dest [null /Fit] >>"));
        section.getKey("/Dest").setArrayItem(0, pages[1].getObjectHandle());
        section.replaceKey("/Parent", chapters[0]);
        chapters[0].replaceKey("/First", section);
        chapters[0].replaceKey("/Last", section);
        chapters[0].replaceKey("/Count", QPDFObjectHandle::newInteger(1));
    }
    if (!chapters.empty()) {
        outline.replaceKey("/First", chapters.front());
        outline.replaceKey("/Last", chapters.back());
        // Counts the visible entries, including the open subentry: 4 for 3 pages, but 1 for a
        // single page.
        outline.replaceKey("/Count", QPDFObjectHandle::newInteger(count + (count >= 2 ? 1 : 0)));
        root.replaceKey("/Outlines", outline);
    }
    // The keys are zero-based page indexes. The second range starts at index 1 and numbers from 1
    // again, so the second page is labelled 1, not 2.
    root.replaceKey("/PageLabels", QPDFObjectHandle::parse("<< /Nums [0 << /S /r >> 1 << /S /D >>] >>"));
    auto metadata = pdf.newStream(test_xmp(fixture.title.empty() ? "Bericht" : fixture.title));
    // This replaces the whole stream dictionary, including any /Length; QPDFWriter supplies the
    // length on writing.
    metadata.replaceDict(QPDFObjectHandle::parse("<< /Type /Metadata /Subtype /XML >>"));
    root.replaceKey("/Metadata", metadata);
    auto file = pdf.newStream("Notiz zum Bericht");
    file.replaceDict(QPDFObjectHandle::parse("<< /Type /EmbeddedFile >>"));
    auto attachment = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Filespec /F (notiz.txt) /UF (notiz.txt) >>"));
    attachment.replaceKey("/EF", QPDFObjectHandle::parse("<< >>"));
    attachment.getKey("/EF").replaceKey("/F", file);
    // The name tree's key and the file specification's name are both notiz.txt; the null is filled
    // with the specification on the next line.
    auto names = QPDFObjectHandle::parse("<< /EmbeddedFiles << /Names [(notiz.txt) null] >> >>");
    names.getKey("/EmbeddedFiles").getKey("/Names").setArrayItem(1, attachment);
    root.replaceKey("/Names", names);
}

}  // namespace

namespace {

// Hangs `bookmarks` under `parent`, calling itself for the kids, and returns the same `parent`.
// The list must not be empty, because front() and back() are taken below; the recursive call is
// guarded for that reason.
QPDFObjectHandle outline_items(QPDF& pdf, QPDFObjectHandle parent, const std::vector<Bookmark>& bookmarks) {
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    std::vector<QPDFObjectHandle> items;
    for (const Bookmark& bookmark : bookmarks) {
        auto item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(bookmark.title));
        item.replaceKey("/Parent", parent);
        item.replaceKey("/Dest", QPDFObjectHandle::parse("[null /Fit]"));
        // Bookmark pages count from 1 and the vector from 0. at() throws std::out_of_range for a
        // page beyond the last, and for page 0 too, since -1 becomes a huge index.
        item.getKey("/Dest").setArrayItem(0, pages.at(bookmark.page - 1).getObjectHandle());
        if (!bookmark.kids.empty()) outline_items(pdf, item, bookmark.kids);
        items.push_back(item);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) items[i].replaceKey("/Prev", items[i - 1]);
        if (i + 1 < items.size()) items[i].replaceKey("/Next", items[i + 1]);
    }
    parent.replaceKey("/First", items.front());
    parent.replaceKey("/Last", items.back());
    parent.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(items.size())));
    return parent;
}

}  // namespace

// Opens the file without a password, so one that needs a user password makes processFile throw.
// `bookmarks` needs at least one entry.
void add_bookmarks(const std::filesystem::path& path, const std::vector<Bookmark>& bookmarks) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    auto outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    pdf.getRoot().replaceKey("/Outlines", outline_items(pdf, outlines, bookmarks));
    // qpdf reads objects from the source file while it writes, so writing straight to `path` would
    // destroy its own input. The copy lies in the same folder, which keeps the rename within one
    // file system.
    const std::string temporary = path.string() + ".neu";
    QPDFWriter writer(pdf, temporary.c_str());
    writer.write();
    std::filesystem::rename(temporary, path);
}

// Pages come first, then settings on the page tree, information and outline, then the rich extras
// that refer to the pages; encryption is set on the writer before write().
void write_test_pdf(const std::filesystem::path& path, const TestPdf& fixture) {
    QPDF pdf;
    pdf.emptyPDF();
    auto font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    auto resources = QPDFObjectHandle::parse("<< /Font << >> >>");
    resources.getKey("/Font").replaceKey("/F1", font);
    QPDFPageDocumentHelper pages(pdf);
    for (int i = 1; i <= fixture.pages; ++i) {
        // The prefix enters a PDF literal string unescaped, so parentheses or backslashes in it
        // would change the string. Prefix "A" on page 2 gives "(A2) Tj".
        std::string content =
            "BT /F1 24 Tf 72 720 Td (" + fixture.label_prefix + std::to_string(i) + ") Tj ET\n";
        // Marks only the label as a paragraph. extra_content is appended afterwards and stays
        // outside the tagged range.
        if (fixture.rich) content = "/P << /MCID 0 >> BDC " + content + "EMC\n";
        content += fixture.extra_content;
        auto page =
            pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox " + fixture.media_box + " >>"));
        if (!fixture.crop_box.empty()) page.replaceKey("/CropBox", QPDFObjectHandle::parse(fixture.crop_box));
        page.replaceKey("/Contents", pdf.newStream(content));
        // The font is one indirect object shared by the pages, while the resource dictionary is
        // direct and is written out in each page that has it.
        if (!fixture.inherit_resources) page.replaceKey("/Resources", resources);
        if (fixture.rotate && !fixture.inherit_rotate)
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(fixture.rotate));
        pages.addPage(QPDFPageObjectHelper(page), false);
    }
    // Pages without their own /Resources or /Rotate inherit them from this node, which puts a
    // reader's handling of inherited attributes to the test.
    if (fixture.inherit_resources) pdf.getRoot().getKey("/Pages").replaceKey("/Resources", resources);
    if (fixture.rotate && fixture.inherit_rotate) {
        pdf.getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::newInteger(fixture.rotate));
    }
    if (!fixture.title.empty() || !fixture.author.empty()) {
        auto info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        if (!fixture.title.empty()) info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(fixture.title));
        if (!fixture.author.empty()) info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(fixture.author));
        pdf.getTrailer().replaceKey("/Info", info);
    }
    if (!fixture.title.empty()) {
        // An outline without entries is enough for has_outlines. With `rich` and at least one
        // page, make_rich puts its own outline in place of this one.
        auto outline = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines /Count 0 >>"));
        pdf.getRoot().replaceKey("/Outlines", outline);
    }
    if (fixture.rich) make_rich(pdf, fixture);
    QPDFWriter writer(pdf, path.c_str());
    // A fixed /ID instead of one that changes from run to run.
    writer.setStaticID(true);
    if (!fixture.user_password.empty() || !fixture.owner_password.empty()) {
        // With a user password alone, that password serves as owner password too. With an owner
        // password alone, the user password stays empty and the file opens without one.
        const std::string owner = fixture.owner_password.empty() ? fixture.user_password : fixture.owner_password;
        const char* user = fixture.user_password.c_str();
        // All permissions are granted in each case, so the revisions differ in the encryption and
        // not in what a reader may do. Any value other than 2, 3 or 4 gives revision 6.
        switch (fixture.revision) {
            case 2:
                writer.setR2EncryptionParametersInsecure(user, owner.c_str(), true, true, true, true);
                break;
            case 3:
                writer.setR3EncryptionParametersInsecure(user, owner.c_str(), true, true, true, true, true, true,
                                                         qpdf_r3p_full);
                break;
            case 4:
                writer.setR4EncryptionParametersInsecure(user, owner.c_str(), true, true, true, true, true, true,
                                                         qpdf_r3p_full, true, true);
                break;
            default:
                writer.setR6EncryptionParameters(user, owner.c_str(), true, true, true, true, true, true,
                                                 qpdf_r3p_full, true);
        }
    }
    writer.write();
}

std::vector<std::string> page_labels(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    // Captures the text between the parentheses before Tj: "(A2) Tj" gives "A2". Text shown with a
    // TJ array doesn't match.
    static const std::regex label(R"(\(([^)]*)\) Tj)");
    std::vector<std::string> result;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        std::string content;
        // A page may have its content split over several streams, so they are joined before the
        // search.
        for (auto& stream : page.getPageContents()) {
            auto data = stream.getStreamData();
            content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
        std::smatch match;
        // A page without a label still adds an empty string, so result[i] stays the label of page
        // i + 1.
        result.push_back(std::regex_search(content, match, label) ? match[1].str() : std::string());
    }
    return result;
}

std::string document_title(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    auto title = pdf.getTrailer().getKey("/Info").getKey("/Title");
    // getUTF8Value undoes the PDF text encoding, so the result can be compared with the title in
    // TestPdf.
    return title.isString() ? title.getUTF8Value() : std::string();
}

// Tests for the key alone: an outline without entries counts as present.
bool has_outlines(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    return pdf.getRoot().hasKey("/Outlines");
}

// Both ends are included, and first > last gives an empty list.
std::vector<std::string> labels(const std::string& prefix, int first, int last) {
    std::vector<std::string> result;
    for (int i = first; i <= last; ++i) result.push_back(prefix + std::to_string(i));
    return result;
}

// A file that can't be opened gives an empty string, just as an empty file does, so check that it
// exists where the difference matters.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ferolin-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in `pattern`, so the string must be writable and
    // is the folder's path only after the call.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code is used because an exception leaving a destructor would end
    // the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Objects are numbered by position from 1, and references inside their text must follow that. The
// first starts at offset 9, right after the header line.
std::string raw_pdf(const std::vector<std::string>& objects, const std::string& trailer) {
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Entry 0 is the head of the free list, so the table has one entry more than there are
    // objects: 3 objects give "0 4" and /Size 4.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        // A table entry must be exactly 20 bytes, the space before the line break included, since
        // readers find entries by multiplication; the 21st byte holds the terminating zero.
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " " + trailer + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

std::string form_page_pdf() {
    // The first text matrix has determinant 0 and can't be inverted. The second block sets a
    // regular matrix, so its text is placed normally.
    const std::string content =
        "q BT /FXF1 12 Tf 0 0 0 1 0 0 Tm 81.315 661.094 TD [( )] TJ ET Q\n"
        "q BT /FXF1 12 Tf 1 0 0 1 72 700 Tm (Antrag auf Ausweis) Tj ET Q\n";
    // The frame is inset by half of the default line width of 1, so the stroke stays inside the
    // 350.1 by 48.7 box.
    const std::string white = "1 g 0 0 350.1 48.7 re f 0 G 0.5 0.5 349.1 47.7 re S";
    const auto widget = [](const std::string& kind, const std::string& rect, const std::string& name,
                           const std::string& extra) {
        return "<< /Type /Annot /Subtype /Widget /FT /" + kind + " /T (" + name + ") /Rect [" + rect +
               "] /P 3 0 R /F 4 /MK << /BG [1] >> " + extra + " >>";
    };
    // References are written by hand and depend on this order: page 3, content 4, font 5, widgets
    // 6 to 12, appearance 13. An object inserted in between shifts the later numbers.
    return raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R] "
         "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /FXF1 5 0 R >> >> "
         "/Contents 4 0 R /Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R] >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         widget("Btn", "72 600 172 630", "Senden", "/Ff 65536"),
         widget("Btn", "72 560 92 580", "Zustimmung", "/V /Off /AS /Off"),
         widget("Btn", "120 560 140 580", "Anrede", "/Ff 49152 /V /Off /AS /Off"),
         widget("Ch", "72 400 250 500", "Land", "/Opt [(DE) (AT)]"),
         widget("Ch", "300 400 500 500", "Sprache", "/Opt [(de) (en)]"),
         widget("Ch", "72 300 250 330", "Anlass", "/Ff 131072 /Opt [(Neu) (Verlust)]"),
         widget("Tx", "171.8 107.4 521.9 156.1", "Ort", "/DA (/Helv 12 Tf 0 g) /AP << /N 13 0 R >>"),
         "<< /Type /XObject /Subtype /Form /BBox [0 0 350.1 48.7] /Length " + std::to_string(white.size()) +
             " >>\nstream\n" + white + "\nendstream"},
        "/Root 1 0 R");
}

std::vector<std::string> TempDir::file_names() const {
    return file_names_in(path_);
}

std::vector<std::string> file_names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Takes direct entries, subfolders included, without descending. The iterator's order is
    // unspecified, hence the sort below.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string cli_under_test(const char* built) {
    const char* other = std::getenv("FEROLIN_CLI_UNDER_TEST");
    // A variable that is set but empty counts as unset.
    return other && *other ? other : built;
}

}  // namespace ferolin::test_support
