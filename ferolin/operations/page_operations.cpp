/*
 * Splits a PDF into several files, copies a chosen or remaining set of its pages into one file, or
 * turns its pages, and builds the German status lines for these tools. A split first becomes a
 * list of parts, each a file name with 0-based page indexes, and then the calling thread and up to
 * three helpers write that list. Extracting and removing reduce their 1-based page numbers to one
 * index list for the same page writer, while rotating changes the opened document itself and
 * writes it whole. Page numbers and part sizes are checked before any output file is begun.
 */
#include "ferolin/operations/page_operations.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "ferolin/qpdf/assembly.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_files.h"
#include "ferolin/qpdf/qpdf_input.h"

namespace ferolin {
namespace {

// Writes the files of `parts` into `output_dir` on every core: each helper thread opens the
// source for itself (a qpdf document belongs to one thread) and takes the next part that no
// thread has taken; the calling thread works too, reports progress and hears a cancel. The
// first failure stops every thread and is thrown once all have stopped.
void write_part_files(SourceDocument& source, const std::string& input_path, const std::string& output_dir,
                      const std::vector<SplitPart>& parts, PageFileSet& files, Job* job) {
    const int count = static_cast<int>(parts.size());
    // Both counters are shared by the threads: `next` hands out each index once, while `done`
    // counts finished parts. They differ while parts are still being written, so progress is
    // reported from `done`.
    std::atomic<int> next{0}, done{0};
    std::atomic<bool> stop{false};
    std::mutex failure_lock;
    std::exception_ptr failure;
    // The lock makes sure that one error is kept when several threads fail together. `failure` is
    // read without the lock further down, which is sound only because the helpers have been joined
    // by then.
    const auto fail = [&](std::exception_ptr error) {
        const std::lock_guard lock(failure_lock);
        if (!failure) failure = error;
        stop = true;
    };
    // The page writer gets no job here, since progress is counted in whole parts and only the
    // calling thread reports it. `done` rises only after the write has returned, so a part that
    // failed is not counted.
    const auto write_part = [&](SourceDocument& from, int index) {
        const auto path = (std::filesystem::path(output_dir) / parts[index].file_name).string();
        files.write(path, [&](NewFileSync sync) { write_page_subset(from, parts[index].pages, path, nullptr, sync, parts[index].chapter);
        });
        ++done;
    };
    // Worth a second thread only where opening the source again costs less than the parts.
    constexpr int PARTS_PER_HELPER = 64;
    // With 200 parts and 8 cores this gives min(7, 3) = 3 helpers; with 63 parts it gives none and
    // the calling thread does all the work. Where the core count is unknown,
    // hardware_concurrency() returns 0, and the clamp lifts the resulting -1 to 0.
    const int helpers = std::clamp(std::min(static_cast<int>(std::thread::hardware_concurrency()) - 1,
                                            count / PARTS_PER_HELPER), 0, 3);
    {
        // Declared outside the try, so that a failure on the calling thread has set `stop` before
        // the vector's destructor joins the helpers. The other way round, the join would wait
        // until the helpers had written all remaining parts.
        std::vector<std::jthread> threads;
        try {
            for (int h = 0; h < helpers; ++h) {
                threads.emplace_back([&] {
                    try {
                        // Opened inside the try because an exception that left the thread function
                        // would end the whole program.
                        SourceDocument own(input_path);
                        // `stop` is tested before an index is taken. A part already begun is
                        // finished, as the flag is not looked at within a part.
                        for (int index; !stop && (index = next++) < count;) write_part(own, index);
                    } catch (...) {
                        fail(std::current_exception());
                    }
                });
            }
            for (int index; !stop && (index = next++) < count;) {
                job_step(job, "Trenne", done, count);
                write_part(source, index);
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }  // the helpers have stopped
    // Rethrown on the calling thread with its type intact, which split_pdf() needs to tell a
    // cancel from other errors.
    if (failure) std::rethrow_exception(failure);
    job_step(job, "Trenne", count, count);
}

std::string zero_padded(int number, int width) {
    std::string digits = std::to_string(number);
    // The sizes are compared before they are subtracted, as the unsigned difference would wrap for
    // a long number. With width 2, 7 becomes "07" and 123 stays "123".
    return std::string(digits.size() < static_cast<std::size_t>(width) ? width - digits.size() : 0, '0') + digits;
}

std::vector<SplitPart> single_pages(const std::string& input_path, int count) {
    std::vector<SplitPart> parts;
    // The file name takes the 1-based page number, the page list the 0-based index.
    for (int i = 0; i < count; ++i) parts.push_back({numbered_page_file_name(input_path, count, i + 1, ".pdf"), {i}});
    return parts;
}

std::vector<SplitPart> parts_of(const std::string& input_path, int count, int size) {
    // Division rounded up: 10 pages in parts of 4 give (10 + 3) / 4 = 3 parts. `size` must be at
    // least 1, which plan_split() checks.
    const int parts_count = (count + size - 1) / size;
    // At least two digits, and more from 100 parts on, so that the files sort by name in page
    // order.
    const int width = std::max(2, static_cast<int>(std::to_string(parts_count).size()));
    std::vector<SplitPart> parts;
    for (int first = 0; first < count; first += size) {
        // In the example of 10 pages by 4, `first` = 8 gives part 8 / 4 + 1 = 3, named "_Teil_03"
        // and holding indexes 8 and 9.
        SplitPart part{file_stem(input_path) + "_Teil_" + zero_padded(first / size + 1, width) + ".pdf", {}};
        for (int i = first; i < std::min(first + size, count); ++i) part.pages.push_back(i);
        parts.push_back(std::move(part));
    }
    return parts;
}

// Parts from each top-level bookmark that opens a page to the next one's page, in page order;
// of two bookmarks on one page, the first names the part.
std::vector<SplitPart> parts_at_bookmarks(SourceDocument& source) {
    std::vector<std::pair<int, std::string>> starts;  // page, title
    for (const OutlineNode& node : source.outline()) {
        if (node.page < 0) continue;
        auto item = node.item;
        auto title = item.getKey("/Title");
        // A bookmark without a readable title still starts a part; its empty title becomes "Teil"
        // in safe_file_name().
        starts.emplace_back(node.page, title.isString() ? title.getUTF8Value() : std::string());
    }
    if (starts.empty())
        throw InvalidInputError("Die Datei " + quoted_name(source.path()) +
                                " hat keine Lesezeichen, an denen sie getrennt werden könnte. Es wurde nichts "
                                "gespeichert.");
    // Bookmarks need not follow page order. The sort has to be stable, since unique() below keeps
    // the first of equal neighbours and that must be the one that came first in the outline.
    std::stable_sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    starts.erase(std::unique(starts.begin(), starts.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                 starts.end());
    // The pages before the first bookmark make a part of their own, numbered 00.
    const bool opening = starts.front().first > 0;
    if (opening) starts.insert(starts.begin(), {0, "Anfang"});
    const int width = std::max(2, static_cast<int>(std::to_string(starts.size()).size()));
    std::vector<SplitPart> parts;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // Each part ends before the next start. Bookmarks at indexes 3 and 7 of a 10-page document
        // give 00 with 0 to 2, 01 with 3 to 6 and 02 with 7 to 9.
        const int end = i + 1 < starts.size() ? starts[i + 1].first : source.page_count();
        const int number = static_cast<int>(i) + (opening ? 0 : 1);
        // The leading number keeps names distinct even where two bookmarks share a title. The last
        // value is `chapter`, false only for the opening part, which no bookmark begins.
        SplitPart part{zero_padded(number, width) + " " + safe_file_name(starts[i].second) + ".pdf", {},
                       !(opening && i == 0)};
        for (int page = starts[i].first; page < end; ++page) part.pages.push_back(page);
        parts.push_back(std::move(part));
    }
    return parts;
}

std::vector<SplitPart> plan_split(SourceDocument& source, const std::string& input_path, const SplitRequest& request) {
    switch (request.mode) {
        case SplitMode::every_n_pages:
            // Must come before parts_of(), which divides by this value and steps its loop by it.
            if (request.pages_per_part < 1) throw InvalidInputError("Ein Teil muss mindestens eine Seite haben.");
            return parts_of(input_path, source.page_count(), request.pages_per_part);
        case SplitMode::at_bookmarks:
            return reading(input_path, [&] { return parts_at_bookmarks(source); });
        case SplitMode::each_page:
            break;
    }
    return single_pages(input_path, source.page_count());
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

std::vector<SplitPart> plan_split(const std::string& input_path, const SplitRequest& request) {
    SourceDocument source(input_path);
    return plan_split(source, input_path, request);
}

std::vector<SplitPart> split_pdf(const std::string& input_path, const std::string& output_dir,
                                 const SplitRequest& request, Job* job) {
    require_output_folder(output_dir);
    SourceDocument source(input_path);
    // Planned on the document that is already open, and before the file set exists, so a refused
    // request ends before any part is written.
    const std::vector<SplitPart> parts = plan_split(source, input_path, request);
    PageFileSet files(output_dir);
    try {
        write_part_files(source, input_path, output_dir, parts, files, job);
        // Reached only when every part was written; any exception from the writing skips it.
        files.keep();
    } catch (const CancelledError&) {
        throw files.cancelled();
    }
    return parts;
}

std::string safe_file_name(const std::string& title) {
    std::string name;
    for (char c : title) {
        // Compared as unsigned: where char is signed, the bytes of a UTF-8 letter would be
        // negative and pass for control characters.
        const auto byte = static_cast<unsigned char>(c);
        const bool refused = byte < 0x20 || byte == 0x7f || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
        // A refused character becomes a space instead of vanishing, so "Ein/Aus" stays two words,
        // "Ein Aus".
        name += refused ? ' ' : c;
    }
    // Runs of spaces become one; no spaces or dots at the ends.
    std::string squeezed;
    for (char c : name)
        if (!(c == ' ' && (squeezed.empty() || squeezed.back() == ' '))) squeezed += c;
    constexpr std::size_t MOST_BYTES = 80;
    if (squeezed.size() > MOST_BYTES) {
        // `cut` is the first byte to be dropped. If a two-byte letter fills bytes 79 and 80, byte
        // 80 is a continuation byte, so the cut moves back to 79 and the letter goes entirely.
        std::size_t cut = MOST_BYTES;
        while (cut > 0 && (static_cast<unsigned char>(squeezed[cut]) & 0xc0) == 0x80) --cut;  // not inside a letter
        squeezed.resize(cut);
    }
    while (!squeezed.empty() && (squeezed.back() == ' ' || squeezed.back() == '.')) squeezed.pop_back();
    while (!squeezed.empty() && (squeezed.front() == ' ' || squeezed.front() == '.')) squeezed.erase(0, 1);
    return squeezed.empty() ? "Teil" : squeezed;
}

int count_existing_files(const std::vector<SplitPart>& parts, const std::string& output_dir) {
    int existing = 0;
    for (const SplitPart& part : parts) {
        std::error_code ignored;
        // The error_code overload does not throw on a file system error; such a file counts as not
        // existing.
        if (std::filesystem::exists(std::filesystem::path(output_dir) / part.file_name, ignored)) ++existing;
    }
    return existing;
}

int split_pdf(const std::string& input_path, const std::string& output_dir, Job* job) {
    return static_cast<int>(split_pdf(input_path, output_dir, SplitRequest{}, job).size());
}

std::string split_status(const SplitRequest& request, const std::vector<SplitPart>& parts,
                         const std::string& output_dir) {
    const int count = static_cast<int>(parts.size());
    switch (request.mode) {
        case SplitMode::every_n_pages: {
            std::string status = "Erfolg: " + std::to_string(count) + " Teile zu je " +
                                 std::to_string(request.pages_per_part) + " Seiten";
            // Only the last part can be shorter, so it alone is compared: 10 pages by 4 read "3
            // Teile zu je 4 Seiten (der letzte mit 2)".
            const auto last = parts.empty() ? 0 : parts.back().pages.size();
            if (last != static_cast<std::size_t>(request.pages_per_part) && count > 0)
                status += " (der letzte mit " + std::to_string(last) + ")";
            return status + " wurden in " + output_dir + " gespeichert.";
        }
        case SplitMode::at_bookmarks:
            return "Erfolg: An den Lesezeichen in " + std::to_string(count) + " Teile getrennt, gespeichert in " +
                   output_dir + ".";
        case SplitMode::each_page:
            break;
    }
    return split_status(count, output_dir);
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
    // The total is needed before the first name, as numbered_page_file_name() takes it for each
    // page.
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
    // Compared as long long before the casts below, so a huge number is refused instead of being
    // cut down to a valid-looking int.
    if (start_page < 1 || end_page > count || start_page > end_page) {
        throw InvalidInputError(invalid_page_range_message(count));
    }
    // From 1-based to 0-based with both ends kept: pages 2 to 4 become indexes 1, 2, 3.
    write_page_subset(source, page_range(static_cast<int>(start_page - 1), static_cast<int>(end_page - 1)), output_path,
                      job);
    return true;
}

bool remove_pages(const std::string& input_path, const std::string& output_path,
                  const std::vector<long long>& pages_to_remove, Job* job) {
    SourceDocument source(input_path);
    const long long count = source.page_count();
    // The set drops repeated numbers, which would otherwise distort the size check below, and its
    // ascending order means the lowest invalid page is the one named.
    const std::set<long long> removed(pages_to_remove.begin(), pages_to_remove.end());
    for (long long page : removed) {
        if (page < 1 || page > count) {
            throw InvalidInputError("Seite " + std::to_string(page) + " existiert nicht. Die Datei hat " +
                                    std::to_string(count) + " Seiten.");
        }
    }
    // All numbers are distinct and within 1..count here, so the sizes are equal exactly when no
    // page would remain.
    if (static_cast<long long>(removed.size()) >= count)
        throw InvalidInputError("Es können nicht alle Seiten entfernt werden.");

    std::vector<int> kept;
    for (int i = 0; i < count; ++i) {
        // `removed` is 1-based and `kept` 0-based: taking 2 and 4 out of five pages keeps indexes
        // 0, 2, 4.
        if (!removed.count(i + 1)) kept.push_back(i);
    }
    write_page_subset(source, kept, output_path, job);
    return true;
}

bool rotate_pdf(const std::string& input_path, const std::string& output_path, int angle, Job* job) {
    auto input = open_unprotected_pdf(input_path);
    // Relative rotation adds to the page's own /Rotate, including one inherited from the page tree.
    auto pages = pages_of(*input, input_path);
    // `true` makes the turn relative: a page at 270 turned by 180 ends at 90. qpdf throws for an
    // angle that is not a multiple of 90, which happens before anything is written.
    for (auto& page : pages) page.rotatePage(angle, true);
    // The document itself is written, with everything it held besides its pages; the writer
    // gives a lying page tree its true count.
    write_pdf(*input, output_path, nullptr, "", nullptr, job);
    return true;
}

}  // namespace ferolin
