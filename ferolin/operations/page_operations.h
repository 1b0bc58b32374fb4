// Whole-page operations with qpdf: split, extract, remove, rotate. Each refuses an input that
// does not open without a password with ProtectedFileError before it writes anything. The kept
// pages take along what belongs to them (bookmarks, tags, form fields, page labels), and the
// document-level data stays.
#pragma once

#include <string>
#include <vector>

#include "ferolin/base/job.h"

namespace ferolin {

// The page count of an unencrypted PDF (the tabs validate page input against it).
int count_pages(const std::string& input_path);

// Writes every page into its own file in `output_dir`, named by numbered_page_file_name(),
// one after the other. Returns the number of files written. On failure or cancel the files it
// created are removed again (PageFileSet).
int split_pdf(const std::string& input_path, const std::string& output_dir, Job* job = nullptr);

// How a document is split: into single pages, into parts of `pages_per_part` pages (the last may
// have fewer), or at its top-level bookmarks.
enum class SplitMode { each_page, every_n_pages, at_bookmarks };
struct SplitRequest {
    SplitMode mode = SplitMode::each_page;
    int pages_per_part = 1;
};

// One file of a split: its name in the target folder and its pages (0-based, ascending).
struct SplitPart {
    std::string file_name;
    std::vector<int> pages;
    bool chapter = false;  // begins at a bookmark, which leads the part's bookmarks
};

// The parts a split of `input_path` would write. Parts at bookmarks begin at each top-level
// bookmark that opens a page, in page order, and are named after it ("01 Einleitung.pdf", the
// title made safe as a file name); pages before the first are "00 Anfang.pdf". Refuses a
// document without such bookmarks, and a part size below 1.
std::vector<SplitPart> plan_split(const std::string& input_path, const SplitRequest& request);

// Writes the parts of the split into `output_dir` (every page on its own by default), on every
// core. Returns the parts written. On failure or cancel the files it created are removed again
// (PageFileSet).
std::vector<SplitPart> split_pdf(const std::string& input_path, const std::string& output_dir,
                                 const SplitRequest& request, Job* job = nullptr);

// `title` as a file name that every system takes: no folder separators or characters Windows
// refuses, no control characters, no dots or spaces at the ends, at most 80 bytes (whole UTF-8
// letters); "Teil" when nothing is left.
std::string safe_file_name(const std::string& title);

// How many of the per-page files with `extension` that split_pdf or pdf_to_images would write
// into `output_dir` exist already.
int count_existing_page_files(const std::string& input_path, const std::string& output_dir,
                              const std::string& extension = ".pdf");
// How many files of `parts` exist in `output_dir` already.
int count_existing_files(const std::vector<SplitPart>& parts, const std::string& output_dir);

// "Ungültiger Seitenbereich. Die Datei hat {0} Seiten."
std::string invalid_page_range_message(long long page_count);

// The tools below write through a job when given one: it hears how far the writing has come
// and can stop it.

// Writes pages start_page..end_page (1-based, both included) to `output_path`.
bool extract_pages(const std::string& input_path, const std::string& output_path, long long start_page,
                   long long end_page, Job* job = nullptr);

// Writes a copy without the pages in `pages_to_remove` (numbers given twice count once).
bool remove_pages(const std::string& input_path, const std::string& output_path,
                  const std::vector<long long>& pages_to_remove, Job* job = nullptr);

// Writes a copy with every page turned clockwise by `angle` degrees on top of its own rotation.
bool rotate_pdf(const std::string& input_path, const std::string& output_path, int angle, Job* job = nullptr);

// The success lines that the window's status bar and the CLI both say.
std::string split_status(int file_count, const std::string& output_dir);
// The success line of any split: single pages as split_status() says, parts with their sizes.
std::string split_status(const SplitRequest& request, const std::vector<SplitPart>& parts,
                         const std::string& output_dir);
std::string remove_status(std::size_t removed_count, const std::string& output_path);
std::string extract_status(long long start_page, long long end_page, const std::string& output_path);
std::string rotate_status(int angle, const std::string& output_path);

}  // namespace ferolin
