#include "ferolin/operations/page_operations.h"

#include <filesystem>
#include <set>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/qpdf_input.h"

namespace ferolin {
namespace {

// Writes a new document holding the given pages, in the given order.
void write_pages(const std::vector<QPDFPageObjectHelper>& pages, const std::string& output_path) {
    QPDF output;
    output.emptyPDF();
    QPDFPageDocumentHelper output_pages(output);
    for (const auto& page : pages) output_pages.addPage(page, false);
    write_pdf(output, output_path);
}

// Leaves the document with a catalog that holds its pages alone: no document information,
// outlines, names or forms, as in a new document built from the pages. A page tree that claims
// another number of pages than it holds (a damaged one) is replaced by one that counts right.
void keep_pages_only(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& pages) {
    auto tree = pdf.getRoot().getKey("/Pages");
    const bool counted_right = tree.getKey("/Count").isInteger() &&
                               tree.getKey("/Count").getIntValue() == static_cast<long long>(pages.size());
    if (!counted_right) {
        pdf.pushInheritedAttributesToPage();
        tree = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        auto kids = QPDFObjectHandle::newArray();
        for (const auto& page : pages) {
            QPDFObjectHandle object = page.getObjectHandle();
            object.replaceKey("/Parent", tree);
            kids.appendItem(object);
        }
        tree.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
        tree.replaceKey("/Kids", kids);
        tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
    }
    auto catalog = QPDFObjectHandle::newDictionary();
    catalog.replaceKey("/Type", QPDFObjectHandle::newName("/Catalog"));
    catalog.replaceKey("/Pages", tree);
    auto trailer = pdf.getTrailer();
    trailer.replaceKey("/Root", pdf.makeIndirectObject(catalog));
    trailer.removeKey("/Info");
}

}  // namespace

int count_pages(const std::string& input_path) {
    auto input = open_unprotected_pdf(input_path);
    return static_cast<int>(reading(input_path, [&] { return input->getAllPages().size(); }));
}

int split_pdf(const std::string& input_path, const std::string& output_dir) {
    auto input = open_unprotected_pdf(input_path);
    const auto pages = pages_of(*input, input_path);
    const int count = static_cast<int>(pages.size());
    for (int i = 0; i < count; ++i) {
        const auto name = numbered_page_file_name(input_path, count, i + 1, ".pdf");
        write_pages({pages[i]}, (std::filesystem::path(output_dir) / name).string());
    }
    return count;
}

std::string split_status(int file_count, const std::string& output_dir) {
    return "Erfolg: " + std::to_string(file_count) + " Seiten wurden in " + output_dir + " gespeichert.";
}

std::string remove_status(std::size_t removed_count, const std::string& output_path) {
    return "Erfolg: " + std::to_string(removed_count) + " Seite(n) entfernt, gespeichert unter " + output_path;
}

std::string extract_status(long long start_page, long long end_page, const std::string& output_path) {
    return "Erfolg: Seiten " + std::to_string(start_page) + " bis " + std::to_string(end_page) +
           " extrahiert, gespeichert unter " + output_path;
}

std::string rotate_status(int angle, const std::string& output_path) {
    return "Erfolg: Datei um " + std::to_string(angle) + " Grad gedreht, gespeichert unter " + output_path;
}

std::string invalid_page_range_message(long long page_count) {
    return "Ungültiger Seitenbereich. Die Datei hat " + std::to_string(page_count) + " Seiten.";
}

int count_existing_page_files(const std::string& input_path, const std::string& output_dir,
                              const std::string& extension) {
    const int count = count_pages(input_path);
    int existing = 0;
    for (int i = 1; i <= count; ++i) {
        std::error_code ignored;
        if (std::filesystem::exists(std::filesystem::path(output_dir) / numbered_page_file_name(input_path, count, i, extension),
                                    ignored))
            ++existing;
    }
    return existing;
}

bool extract_pages(const std::string& input_path, const std::string& output_path, long long start_page,
                   long long end_page) {
    auto input = open_unprotected_pdf(input_path);
    const auto pages = reading(input_path, [&] { return QPDFPageDocumentHelper(*input).getAllPages(); });
    const long long count = static_cast<long long>(pages.size());
    if (start_page < 1 || end_page > count || start_page > end_page) {
        throw InvalidInputError(invalid_page_range_message(count));
    }
    write_pages({pages.begin() + (start_page - 1), pages.begin() + end_page}, output_path);
    return true;
}

bool remove_pages(const std::string& input_path, const std::string& output_path,
                  const std::vector<long long>& pages_to_remove) {
    auto input = open_unprotected_pdf(input_path);
    const auto pages = reading(input_path, [&] { return QPDFPageDocumentHelper(*input).getAllPages(); });
    const long long count = static_cast<long long>(pages.size());
    const std::set<long long> removed(pages_to_remove.begin(), pages_to_remove.end());
    for (long long page : removed) {
        if (page < 1 || page > count) {
            throw InvalidInputError("Seite " + std::to_string(page) + " existiert nicht. Die Datei hat " +
                                    std::to_string(count) + " Seiten.");
        }
    }
    if (static_cast<long long>(removed.size()) >= count)
        throw InvalidInputError("Es können nicht alle Seiten entfernt werden.");

    std::vector<QPDFPageObjectHelper> kept;
    for (long long i = 0; i < count; ++i) {
        if (!removed.count(i + 1)) kept.push_back(pages[i]);
    }
    write_pages(kept, output_path);
    return true;
}

bool rotate_pdf(const std::string& input_path, const std::string& output_path, int angle) {
    auto input = open_unprotected_pdf(input_path);
    // Relative rotation adds to the page's own /Rotate, including one inherited from the page tree.
    auto pages = pages_of(*input, input_path);
    for (auto& page : pages) page.rotatePage(angle, true);
    // Every page stays, so the input's own page tree is written instead of copying each page
    // into a new document; only the document-level data is left behind.
    keep_pages_only(*input, pages);
    write_pdf(*input, output_path);
    return true;
}

}  // namespace ferolin
