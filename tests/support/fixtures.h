// Small PDFs made in code for the tests and benchmarks. Each page shows one label
// ("A1", "A2", ...) so that tests can tell pages apart after an operation.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace ferolin::test_support {

struct TestPdf {
    int pages = 1;
    std::string label_prefix = "P";  // page i shows label_prefix + i
    std::string user_password;       // non-empty: encrypted, needs this password to open
    std::string owner_password;      // non-empty alone: encrypted, opens without password
    int revision = 6;                // of the encryption: 2 (RC4-40), 3 (RC4-128), 4 (AES-128), 6 (AES-256)
    int rotate = 0;                  // /Rotate of each page
    bool inherit_rotate = false;     // put /Rotate on the page tree node instead of the pages
    bool inherit_resources = false;  // put the font resources on the page tree node instead
    std::string title;               // non-empty: document information /Title and an outline entry
    std::string author;              // non-empty: document information /Author
    std::string media_box = "[0 0 595 842]";
    std::string crop_box;       // non-empty: the pages' /CropBox
    std::string extra_content;  // appended to every page's content stream (Helvetica is /F1)
    // A document as office programs export it: each page's label tagged as a paragraph under
    // one Document element, a text field "<prefix>-<i>" on page i, the bookmarks "Kapitel <i>"
    // (to page i) with "Abschnitt 1.1" (to page 2) beneath "Kapitel 1", page labels i, 1, 2 …,
    // /Lang de-DE, XMP with the title, and the attachment "notiz.txt".
    bool rich = false;
};

void write_test_pdf(const std::filesystem::path& path, const TestPdf& fixture);

// The ferolin-cli that the command-line tests run: FEROLIN_CLI_UNDER_TEST where it is set (the
// Windows build under Wine, say), else `built`, the one built beside the tests.
std::string cli_under_test(const char* built);

// A bookmark to add to a fixture: its title, the 1-based page it opens, the bookmarks beneath it.
struct Bookmark {
    std::string title;
    int page;
    std::vector<Bookmark> kids;
};
// Gives the PDF at `path` these top-level bookmarks in place of any it had.
void add_bookmarks(const std::filesystem::path& path, const std::vector<Bookmark>& bookmarks);


// A PDF of numbered objects written as given, byte for byte, with a correct cross-reference
// table: for files that a PDF library would repair on writing. `trailer` holds the trailer's
// entries besides /Size ("/Root 1 0 R").
std::string raw_pdf(const std::vector<std::string>& objects, const std::string& trailer);

// A one-page letter-size form as a common PDF library writes it: text positioned through a
// singular text matrix inside balanced q BT … ET Q, and seven widgets with white appearances
// (button, check box, radio button, two lists, a combo box, and the text field "Ort" at
// [171.8 107.4 521.9 156.1], just above the page's empty bottom 100 pt).
std::string form_page_pdf();

// The XMP packet of a rich test document titled `title`.
std::string test_xmp(const std::string& title);

// The labels of the pages of `path`, in page order, read back from their content streams.
std::vector<std::string> page_labels(const std::filesystem::path& path);

// "A1".."A3"-style expected labels.
std::vector<std::string> labels(const std::string& prefix, int first, int last);

// The document information /Title, or "" when there is none.
std::string document_title(const std::filesystem::path& path);
bool has_outlines(const std::filesystem::path& path);

std::string read_bytes(const std::filesystem::path& path);

// The message of what `call` throws, or "" when it succeeds.
template <typename Call>
std::string failure_of(Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// The message of what `call` throws when it is a `Kind`; a failure of another kind comes back
// marked as such, so that a test of the message also tests the kind.
template <typename Kind, typename Call>
std::string failure_of_kind(Call&& call) {
    try {
        call();
    } catch (const Kind& error) {
        return error.what();
    } catch (const std::exception& error) {
        return std::string("(andere Fehlerart) ") + error.what();
    }
    return "";
}

// A fresh folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }
    // The names of the files in the folder, sorted.
    std::vector<std::string> file_names() const;

private:
    std::filesystem::path path_;
};

// The names of the files in `folder`, sorted.
std::vector<std::string> file_names_in(const std::filesystem::path& folder);

}  // namespace ferolin::test_support
