// Operations that walk pages report how far they have come and stop when their job is
// cancelled: then nothing is written, not even a temporary file.
#include "ferolin/base/job.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ferolin/base/capabilities.h"
#include "ferolin/operations/borders.h"
#include "ferolin/operations/compression.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/operations/conversions.h"
#include "ferolin/operations/merging.h"
#include "ferolin/operations/protection.h"
#include "ferolin/operations/recognition.h"
#include "ferolin/operations/page_operations.h"
#include "ferolin/operations/signing.h"
#include "ferolin/operations/stamping.h"
#include "support/fixtures.h"

namespace ferolin {
namespace {

namespace fs = std::filesystem;

// Records every report; cancels when `stop_at` pages are done.
class RecordingJob : public Job {
public:
    // The default of -1 gives a job that is not cancelled, because cancelled() first requires a
    // limit of at least 0.
    explicit RecordingJob(int stop_at = -1) : stop_at_(stop_at) {}
    // The four vectors grow together, so index i in each of them belongs to the same report. The
    // tests rely on that when they pick out reports by their unit.
    void progress(const char* activity, int done, int total, Unit unit) override {
        units.push_back(unit);
        activities.push_back(activity);
        done_counts.push_back(done);
        totals.push_back(total);
    }
    // Only the newest count is compared, whatever its unit, and before the first report the answer
    // is false. With a limit of 2, reports of 0 and 1 let the work go on and a report of 2 cancels
    // it.
    bool cancelled() const override { return stop_at_ >= 0 && !done_counts.empty() && done_counts.back() >= stop_at_; }

    std::vector<std::string> activities;
    std::vector<Unit> units;
    std::vector<int> done_counts, totals;

private:
    int stop_at_;
};

// One row of the table that the page-walking tests share: the name for the failure trace, the
// activity expected in the first report, and the call itself. `out` is a file for some tools and a
// folder for others, so a test has to cope with both.
struct Walk {
    const char* name;
    const char* activity;
    std::function<void(const std::string& in, const std::string& out, Job& job)> run;
};

const std::vector<Walk>& walks() {
    static const std::vector<Walk> table = {
        {"compress", "Komprimiere", [](auto& in, auto& out, Job& job) { compress_pdf(in, out, "mittel", &job); }},
        {"watermark", "Stemple",
         [](auto& in, auto& out, Job& job) { add_watermark_text(in, out, "Entwurf", WATERMARK_FONT_SIZE, WATERMARK_OPACITY, &job); }},
        {"page-numbers", "Stemple",
         [](auto& in, auto& out, Job& job) { add_page_numbers(in, out, 1, BOTTOM_CENTRE, &job); }},
        {"sign", "Signiere",
         [](auto& in, auto& out, Job& job) {
             // All five pages of the fixture are signed, because the tests expect this walk to
             // count up to 5 like the others.
             sign_pdf(in, out, {1, 2, 3, 4, 5}, std::string("1.1.2027"), std::nullopt, std::string("Anna"), BOTTOM_RIGHT,
                      &job);
         }},
        {"remove-borders", "Bereinige", [](auto& in, auto& out, Job& job) { remove_black_borders(in, out, &job); }},
        {"text", "Exportiere", [](auto& in, auto& out, Job& job) { extract_text_from_pdf(in, out, &job); }},
        {"to-images", "Exportiere",
         [](auto& in, auto& out, Job& job) {
             // This tool fills a folder, so `out` is created here as one before the call.
             fs::create_directory(out);
             pdf_to_images(in, out, "png", 20, &job);
         }},
        {"split", "Trenne",
         [](auto& in, auto& out, Job& job) {
             fs::create_directory(out);
             split_pdf(in, out, &job);
         }},
#ifdef FEROLIN_WITH_TESSERACT
        {"ocr", "Erkenne Text auf", [](auto& in, auto& out, Job& job) { recognize_text(in, out, {BOTH_LANGUAGES}, &job); }},
#endif
    };
    return table;
}

class JobTest : public ::testing::Test {
protected:
    // Five pages are what the tests count on: the totals, the list from 0 to 5 and the limits of 2
    // and 5 all follow from this number.
    void SetUp() override {
        probe_components();
        // Uncompressed streams, so that compressing gains something.
        test_support::write_test_pdf(dir / "in.pdf", {.pages = 5, .extra_content = std::string(400, ' ')});
    }
    test_support::TempDir dir;
};

TEST_F(JobTest, ProgressRisesToTheTotal) {
    for (const Walk& walk : walks()) {
        SCOPED_TRACE(walk.name);
        RecordingJob job;
        walk.run((dir / "in.pdf").string(), (dir / "out").string(), job);
        // The pages, in order; a writer may report its percent after them.
        std::vector<int> pages;
        for (std::size_t i = 0; i < job.done_counts.size(); ++i) {
            // Percent reports run on a scale of their own and would spoil the page sequence, so
            // only page reports are collected and held against the total of 5.
            if (job.units[i] != Unit::pages) continue;
            pages.push_back(job.done_counts[i]);
            EXPECT_EQ(job.totals[i], 5);
        }
        // The first report comes with 0 pages done, before any work, and then each page adds
        // exactly one. A skipped, doubled or late count makes the lists differ.
        EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(job.activities.front(), walk.activity);
        // The next walk uses the same path, and the result may be a file or a filled folder.
        // remove_all clears either.
        fs::remove_all(dir / "out");
    }
}

TEST_F(JobTest, CancellingAtAPageWritesNothing) {
    for (const Walk& walk : walks()) {
        SCOPED_TRACE(walk.name);
        // The limit lies in the middle of the five pages, so some work is done and some is left
        // when the cancel takes effect.
        RecordingJob job(2);
        EXPECT_EQ(test_support::failure_of_kind<CancelledError>(
                      [&] { walk.run((dir / "in.pdf").string(), (dir / "out").string(), job); }),
                  "Abgebrochen. Es wurde nichts gespeichert.");
        EXPECT_EQ(job.done_counts.back(), 2) << "stopped at the next page";
        // On a folder that still holds a file fs::remove throws, which fails the test; a path that
        // does not exist is no error.
        fs::remove(dir / "out");  // the folder of a per-page tool, if it is empty
        EXPECT_EQ(dir.file_names(), std::vector<std::string>{"in.pdf"}) << "no output, no temporary file";
    }
}

// Once every page is done the document is written; a cancel then stops the writing.
TEST_F(JobTest, CancellingWhileWritingWritesNothing) {
    for (const Walk& walk : walks()) {
        // Their files are written with their last page.
        if (std::string(walk.name) == "text" || std::string(walk.name) == "to-images" || std::string(walk.name) == "split")
            continue;
        SCOPED_TRACE(walk.name);
        // The limit equals the page count, so the job turns cancelled with the report of the last
        // page and not before. A later report replaces that count: after a percent of 0 the answer
        // is false again until 5 is reached.
        RecordingJob job(5);
        EXPECT_EQ(test_support::failure_of_kind<CancelledError>(
                      [&] { walk.run((dir / "in.pdf").string(), (dir / "out").string(), job); }),
                  "Abgebrochen. Es wurde nichts gespeichert.");
        EXPECT_EQ(dir.file_names(), std::vector<std::string>{"in.pdf"}) << "no output, no temporary file";
    }
}

// The tools that qpdf writes hear of the writing in percent, and stop it when cancelled.
TEST_F(JobTest, WritingReportsPercentAndStops) {
    const std::string in = (dir / "in.pdf").string(), out = (dir / "out.pdf").string();
    test_support::write_test_pdf(dir / "zwei.pdf", {.pages = 2});
    // The table is local because its lambdas refer to `in`, `out` and `dir` of this test. Every
    // call writes to the same `out`, so the runs have to follow one another.
    const std::vector<std::pair<const char*, std::function<void(Job&)>>> writers = {
        {"merge", [&](Job& job) { merge_pdfs({in, (dir / "zwei.pdf").string()}, out, &job); }},
        {"remove", [&](Job& job) { remove_pages(in, out, {2}, &job); }},
        {"extract", [&](Job& job) { extract_pages(in, out, 2, 4, &job); }},
        {"rotate", [&](Job& job) { rotate_pdf(in, out, 90, &job); }},
        {"encrypt", [&](Job& job) { encrypt_pdf(in, out, "geheim", std::nullopt, &job); }},
        {"decrypt", [&](Job& job) { decrypt_pdf(in, out, "", &job); }},
        {"set-metadata", [&](Job& job) { set_pdf_metadata(in, out, "Titel", "Anna", &job); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        RecordingJob job;
        write(job);
        // An assertion that ends the test, since back() on an empty vector is undefined.
        ASSERT_FALSE(job.units.empty());
        EXPECT_EQ(job.units.back(), Unit::percent);
        EXPECT_EQ(job.done_counts.back(), 100);
        // The finished file has to go before the second run, or the listing below could not tell
        // it from something the cancelled run left.
        fs::remove(out);

        // With a limit of 0 any report cancels, as no count is below it. The writing is therefore
        // to stop at its very first report.
        RecordingJob stopping(0);
        EXPECT_EQ(test_support::failure_of_kind<CancelledError>([&] { write(stopping); }), CANCELLED_MESSAGE);
        EXPECT_EQ(dir.file_names(), (std::vector<std::string>{"in.pdf", "zwei.pdf"}));
    }
}

// A per-page tool stopped midway keeps the files it replaced (the user agreed to that, and their
// old content is gone) and says so; the files it created go again.
TEST_F(JobTest, CancellingAPerPageToolSaysWhatItReplacedAlready) {
    fs::create_directory(dir / "out");
    // The file takes the name that page 1 of 5 will get, and it has two pages. A page count of 1
    // at the end then proves that the split replaced it.
    const std::string first = (dir / "out" / numbered_page_file_name("in.pdf", 5, 1, ".pdf")).string();
    test_support::write_test_pdf(first, {.pages = 2});
    // After three pages one existing file is replaced and further ones are new, so both ways of
    // treating a file are seen in one run.
    RecordingJob job(3);
    EXPECT_EQ(test_support::failure_of_kind<CancelledError>(
                  [&] { split_pdf((dir / "in.pdf").string(), (dir / "out").string(), &job); }),
              "Abgebrochen. 1 vorhandene Datei(en) waren schon ersetzt; neu angelegte Dateien wurden wieder entfernt.");
    EXPECT_EQ(test_support::file_names_in(dir / "out"), std::vector<std::string>{fs::path(first).filename()});
    EXPECT_EQ(count_pages(first), 1) << "the replaced file holds its new page";
}

// Interrupted from outside (Ctrl+C, a shutdown), a per-page tool does as when it is cancelled:
// the files it created go, a replaced one stays and the program says so, then it ends by the
// signal.
TEST_F(JobTest, AnInterruptedPerPageToolRemovesWhatItCreatedAndEndsByTheSignal) {
    // The extension is part of the row because the file to be replaced must have exactly the name
    // the tool gives its first page.
    struct PerPage {
        const char* name;
        std::function<void(const std::string& in, const std::string& folder, Job& job)> run;
        const char* extension;
    };
    std::vector<PerPage> tools = {
        {"split", [](auto& in, auto& folder, Job& job) { split_pdf(in, folder, &job); }, ".pdf"}};
    if (capabilities().mupdf)
        tools.push_back({"to-images", [](auto& in, auto& folder, Job& job) { pdf_to_images(in, folder, "png", 20, &job); },
                         ".png"});
    // Raises the signal as the third page begins.
    class Interrupting : public Job {
    public:
        explicit Interrupting(int signal_number) : signal_(signal_number) {}
        void progress(const char*, int done, int, Unit) override {
            // Two pages are done at this point: the first replaced a file, the second created one.
            // std::raise returns only after a handler has run, so the signal takes effect inside
            // the report and not at some later moment.
            if (done == 2) std::raise(signal_);
        }
        // The job itself is not cancelled, so only the signal can end the work.
        bool cancelled() const override { return false; }

    private:
        int signal_;
    };
    for (const auto& tool : tools) {
        for (int signal_number : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(tool.name) + " " + std::to_string(signal_number));
            const fs::path folder = dir / "aus";
            fs::remove_all(folder);
            fs::create_directory(folder);
            const fs::path replaced = folder / numbered_page_file_name("in.pdf", 5, 1, tool.extension);
            // The stream is a temporary that closes at the end of the statement, so the old
            // content is on disk before the fork.
            std::ofstream(replaced) << "alt";
            const fs::path said = dir / "stderr";
            // The signal is meant to end the process, so the tool runs in a child and the test
            // program lives on to examine what is left.
            const pid_t child = ::fork();
            if (child == 0) {
                // The child's error output goes to a file, which the parent reads after the child
                // has ended.
                std::freopen(said.c_str(), "w", stderr);
                Interrupting job(signal_number);
                try {
                    tool.run((dir / "in.pdf").string(), folder.string(), job);
                } catch (...) {
                    // _Exit leaves without exit handlers or flushing, so the child neither goes on
                    // with the remaining tests nor prints buffered output a second time. An
                    // exception gives code 3 and a tool that ran through gives 0; neither counts
                    // as ended by a signal.
                    std::_Exit(3);
                }
                std::_Exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            // It is not enough that the child ended: the signal sent must be what ended it. A
            // handler that cleaned up and then called exit would fail here.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
            EXPECT_EQ(test_support::file_names_in(folder), std::vector<std::string>{replaced.filename()})
                << "the second page's file is gone, and no temporary file is left";
            EXPECT_NE(test_support::read_bytes(replaced), "alt") << "replaced before the signal came";
            // The whole error output is compared, so a second message or a missing line end fails
            // as well.
            EXPECT_EQ(test_support::read_bytes(said),
                      "Abgebrochen. 1 vorhandene Datei(en) waren schon ersetzt; neu angelegte Dateien wurden wieder "
                      "entfernt.\n");
        }
    }
}

}  // namespace
}  // namespace ferolin
