#include "ferolin/operations/page_operations.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "ferolin/qpdf/assembly.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_files.h"
#include "ferolin/qpdf/qpdf_input.h"

namespace ferolin {
namespace {

// A page tree that claims another number of pages than it holds (a damaged one) is replaced by
// one that counts right, so that the document written whole has the pages that were read.
void repair_page_count(QPDF& pdf, const std::vector<QPDFObjectHandle>& pages) {
    auto tree = pdf.getRoot().getKey("/Pages");
    auto count = tree.getKey("/Count");
    if (count.isInteger() && count.getIntValue() == static_cast<long long>(pages.size())) return;
    pdf.pushInheritedAttributesToPage();
    tree = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    for (auto page : pages) page.replaceKey("/Parent", tree);
    tree.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray(pages));
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
    pdf.getRoot().replaceKey("/Pages", tree);
}

// Writes one file per page of `source` into `output_dir` on every core: each helper thread opens
// the source for itself (a qpdf document belongs to one thread) and takes the next page that no
// thread has taken; the calling thread works too, reports progress and hears a cancel. The
// first failure stops every thread and is thrown once all have stopped.
void write_page_files(SourceDocument& source, const std::string& input_path, const std::string& output_dir,
                      PageFileSet& files, Job* job) {
    const int count = source.page_count();
    std::atomic<int> next{0}, done{0};
    std::atomic<bool> stop{false};
    std::mutex failure_lock;
    std::exception_ptr failure;
    const auto fail = [&](std::exception_ptr error) {
        const std::lock_guard lock(failure_lock);
        if (!failure) failure = error;
        stop = true;
    };
    const auto write_page = [&](SourceDocument& from, int index) {
        const auto path = std::filesystem::path(output_dir) / numbered_page_file_name(input_path, count, index + 1, ".pdf");
        files.write(path.string(), [&](NewFileSync sync) { write_page_subset(from, {index}, path.string(), nullptr, sync); });
        ++done;
    };
    // Worth a second thread only where opening the source again costs less than the pages.
    constexpr int PAGES_PER_HELPER = 64;
    const int helpers = std::clamp(std::min(static_cast<int>(std::thread::hardware_concurrency()) - 1,
                                            count / PAGES_PER_HELPER), 0, 3);
    {
        std::vector<std::jthread> threads;
        try {
            for (int h = 0; h < helpers; ++h) {
                threads.emplace_back([&] {
                    try {
                        SourceDocument own(input_path);
                        for (int index; !stop && (index = next++) < count;) write_page(own, index);
                    } catch (...) {
                        fail(std::current_exception());
                    }
                });
            }
            for (int index; !stop && (index = next++) < count;) {
                job_step(job, "Trenne", done, count);
                write_page(source, index);
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }  // the helpers have stopped
    if (failure) std::rethrow_exception(failure);
    job_step(job, "Trenne", count, count);
}

std::vector<int> page_range(int first, int last) {
    std::vector<int> indexes;
    for (int i = first; i <= last; ++i) indexes.push_back(i);
    return indexes;
}

}  // namespace

int count_pages(const std::string& input_path) {
    auto input = open_unprotected_pdf(input_path);
    return static_cast<int>(reading(input_path, [&] { return input->getAllPages().size(); }));
}

int split_pdf(const std::string& input_path, const std::string& output_dir, Job* job) {
    require_output_folder(output_dir);
    SourceDocument source(input_path);
    const int count = source.page_count();
    PageFileSet files(output_dir);
    try {
        write_page_files(source, input_path, output_dir, files, job);
        files.keep();
    } catch (const CancelledError&) {
        throw files.cancelled();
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
                   long long end_page, Job* job) {
    SourceDocument source(input_path);
    const long long count = source.page_count();
    if (start_page < 1 || end_page > count || start_page > end_page) {
        throw InvalidInputError(invalid_page_range_message(count));
    }
    write_page_subset(source, page_range(static_cast<int>(start_page - 1), static_cast<int>(end_page - 1)), output_path,
                      job);
    return true;
}

bool remove_pages(const std::string& input_path, const std::string& output_path,
                  const std::vector<long long>& pages_to_remove, Job* job) {
    SourceDocument source(input_path);
    const long long count = source.page_count();
    const std::set<long long> removed(pages_to_remove.begin(), pages_to_remove.end());
    for (long long page : removed) {
        if (page < 1 || page > count) {
            throw InvalidInputError("Seite " + std::to_string(page) + " existiert nicht. Die Datei hat " +
                                    std::to_string(count) + " Seiten.");
        }
    }
    if (static_cast<long long>(removed.size()) >= count)
        throw InvalidInputError("Es können nicht alle Seiten entfernt werden.");

    std::vector<int> kept;
    for (int i = 0; i < count; ++i) {
        if (!removed.count(i + 1)) kept.push_back(i);
    }
    write_page_subset(source, kept, output_path, job);
    return true;
}

bool rotate_pdf(const std::string& input_path, const std::string& output_path, int angle, Job* job) {
    auto input = open_unprotected_pdf(input_path);
    // Relative rotation adds to the page's own /Rotate, including one inherited from the page tree.
    auto pages = pages_of(*input, input_path);
    for (auto& page : pages) page.rotatePage(angle, true);
    // The document itself is written, with everything it held besides its pages.
    std::vector<QPDFObjectHandle> objects;
    for (auto& page : pages) objects.push_back(page.getObjectHandle());
    repair_page_count(*input, objects);
    write_pdf(*input, output_path, nullptr, "", nullptr, job);
    return true;
}

}  // namespace ferolin
