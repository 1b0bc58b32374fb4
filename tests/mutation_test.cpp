// Damaged and hostile inputs against every ferolin-cli command, as a fuzzer would bring them:
// a fixed set of mutations of a few files made here. Every run must end with exit 0 or 1, no
// signal, no sanitizer report, no hang, and after a failure no output and no temporary file.
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ferolin/operations/tools.h"
#include "support/fixtures.h"
#include "support/form_fixtures.h"
#ifdef FEROLIN_WITH_MUPDF
#include "support/mupdf_probe.h"
// A constant beside the preprocessor switch lets a test ask with a plain if, so the code for both
// kinds of build is compiled in each.
constexpr bool MUPDF_BUILT = true;
#else
constexpr bool MUPDF_BUILT = false;
#endif

namespace ferolin {
namespace {

namespace fs = std::filesystem;
using test_support::raw_pdf;
using test_support::read_bytes;
using test_support::TempDir;

// A small deterministic generator, so that every run tries the same inputs.
class Random {
public:
    // The same seed gives the same sequence, but each draw moves the state on. Whoever adds, drops
    // or reorders a draw changes the inputs of all later mutations.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        // A linear congruential step modulo 2^64; the unsigned multiplication wraps by definition,
        // so the overflow is intended and well defined.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so the upper 31 are
        // returned: values from 0 to 2^31 - 1.
        return state_ >> 33;
    }
    // Gives 0 to limit - 1. A limit of 0 yields 0 instead of dividing by zero, and then draws
    // nothing from the sequence.
    std::size_t below(std::size_t limit) { return limit == 0 ? 0 : next() % limit; }

private:
    std::uint64_t state_;
};

using Mutation = std::function<std::string(const std::string&, Random&)>;

// Changes up to eight bytes in place and keeps the length. Needs a non-empty input, since there
// must be a position to write to.
std::string flip_bytes(const std::string& bytes, Random& random) {
    std::string result = bytes;
    // The mask runs from 1 to 255 and is never 0, so each step really changes its byte. Positions
    // may repeat, so fewer than eight bytes can differ in the end.
    for (int i = 0; i < 8; ++i) result[random.below(result.size())] ^= static_cast<char>(1 + random.below(255));
    return result;
}

// Keeps a prefix of 0 to size - 1 bytes: at least one byte is lost, and the result may be empty.
std::string truncate(const std::string& bytes, Random& random) {
    return bytes.substr(0, random.below(bytes.size()));
}

// Appends the part from the last "xref" to the end once more. Input without that word, as an image
// will usually be, is doubled as a whole. No random number is drawn, so each round gives the same
// result for a seed.
std::string duplicate_xref(const std::string& bytes, Random&) {
    const auto xref = bytes.rfind("xref");
    return xref == std::string::npos ? bytes + bytes : bytes + bytes.substr(xref);
}

// Replaces up to six single digits by numbers that do not fit common integer types: twenty nines
// exceed even an unsigned 64-bit value, and -2147483649 is one below the smallest 32-bit integer.
std::string huge_numbers(const std::string& bytes, Random& random) {
    std::string result = bytes;
    for (int i = 0; i < 6; ++i) {
        // The search starts at a random place and takes the next digit after it. The size is read
        // anew each time because the text grows, and a later step may land inside a number put in
        // earlier.
        const auto at = result.find_first_of("0123456789", random.below(result.size()));
        if (at == std::string::npos) break;
        result.replace(at, 1, random.below(2) ? "99999999999999999999" : "-2147483649");
    }
    return result;
}

std::string deep_nesting(const std::string& bytes, Random& random) {
    // Starting in the first half leaves a good chance that an "obj" still follows. The word also
    // matches within "endobj", so the nest can land inside an object or between two.
    const auto at = bytes.find("obj", random.below(bytes.size() / 2));
    const std::string nest = std::string(20000, '[') + std::string(20000, ']') + " ";
    // The offset of 4 steps over "obj" and the character behind it, so the 20,000 nested arrays
    // stand where the value of an object would begin. Without a match they go in front of the
    // whole file.
    return at == std::string::npos ? nest + bytes : bytes.substr(0, at + 4) + nest + bytes.substr(at + 4);
}

struct CliRun {
    // The raw result of std::system, not an exit code: take it apart with WIFEXITED and
    // WEXITSTATUS. Comparing it with 0 directly is fine, as 0 means a normal exit with code 0.
    int status;
    std::string err;
    // Filled in for measured runs; stays 0 in the others.
    long peak_kilobytes = 0;
};

// Runs ferolin-cli; with `measured`, under /usr/bin/time for its peak memory (the arguments then
// begin with "-- ").
CliRun run_cli(const fs::path& folder, const std::string& arguments, bool measured = false) {
    // A hang ends after 30 s with exit code 124 and fails the test.
    const std::string peak = (folder / "peak").string();
    // The line goes through the shell, so a "< file" within the arguments works as a redirection.
    // The -q keeps time from writing a remark about a non-zero exit ahead of the number, which
    // atol would then read as 0. Output, errors and the peak land as files in the given folder.
    const std::string command = (measured ? "/usr/bin/time -q -f %M -o " + peak + " " : std::string()) + "timeout 30 " +
                                test_support::cli_under_test(FEROLIN_CLI) + " " +
                                (measured ? arguments.substr(3) : arguments) + " >" +
                                (folder / "stdout").string() + " 2>" + (folder / "stderr").string();
    // Braced initializers are evaluated from left to right, so the command has ended before its
    // error output is read.
    CliRun run{std::system(command.c_str()), read_bytes(folder / "stderr")};
    if (measured) run.peak_kilobytes = std::atol(read_bytes(peak).c_str());
    return run;
}

// Whether `text` holds a word of a library's English: what the user hears must be German.
bool has_english(const std::string& text) {
    // Compared with whole lower-case words, so entries must be lower case and made of ASCII
    // letters or digits. A word that German messages use as well must not be added.
    static const std::vector<std::string> words = {
        "the", "of", "not", "found", "invalid", "unable", "error", "object", "expected", "failed", "unknown",
        "cannot", "missing", "while", "type", "operation", "attempted", "stream", "dictionary", "loop", "detected",
        "exception", "overflow", "recovering", "damaged", "trailer", "xref", "warning", "syntax", "offset"};
    std::string word;
    // Runs one step past the end, with a space standing in, so that a word at the very end of the
    // text is compared too.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        // Letters and digits make one word: a file name such as "count7of3.pdf" holds no "of".
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            // Setting bit 0x20 turns A to Z into a to z and leaves lower-case letters and digits
            // as they are, since they already carry it.
            word += static_cast<char>(c | 0x20);
            continue;
        }
        // Anything else ends a word, including the bytes of an umlaut, so a German word can fall
        // into pieces here. Several separators in a row give an empty word, which is not in the
        // list.
        if (std::find(words.begin(), words.end(), word) != words.end()) return true;
        word.clear();
    }
    return false;
}

// Searches subfolders as well and takes a name that begins with a dot for a temporary file. The
// tests must therefore not put dot files of their own into the folder.
bool has_hidden_temporary(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 1 && name[0] == '.') return true;
    }
    return false;
}

// Every command of the tool table that reads a PDF, with the arguments these tests give it:
// `input`, the output file "out.pdf" and the folder `work` itself, and the password in
// `password_file`. A command of the table without arguments here fails the test.
std::vector<std::string> pdf_commands(const std::string& input, const fs::path& work, const fs::path& password_file) {
    const std::string out = (work / "out.pdf").string(), folder = work.string();
    // The password is given on standard input by shell redirection, so it does not appear among
    // the program's arguments.
    const std::string password = " < " + password_file.string();
    // Each command string starts with the command's name and a space. The tests cut the tool name
    // off at that space, and shown_by_its_group matches on it. The page numbers used here need an
    // input of at least three pages to make sense, as "3-1,2" shows.
    const std::map<std::string, std::string> arguments = {
        {"merge", "-o " + out + " " + input + " " + input},
        {"split", input + " " + folder},
        {"remove-pages", input + " " + out + " 2"},
        {"extract", input + " " + out + " 1 1"},
        {"rotate", input + " " + out + " 90"},
        {"arrange", input + " " + out + " 3-1,2"},
        {"collate", input + " " + out + " --leere-rueckseite"},
        {"encrypt", input + " " + out + password},
        {"decrypt", input + " " + out + password},
        {"info", input},
        {"set-metadata", input + " " + out + " --title T --author A"},
        {"to-images", input + " " + folder + " --dpi 20"},
        {"text", input + " " + out},
        {"ocr", input + " " + out},
        {"compress", input + " " + out},
        {"watermark", input + " " + out + " Entwurf"},
        {"page-numbers", input + " " + out},
        {"sign", input + " " + out + " --pages alle --date 1.1.2027 --name Anna"},
        {"check-borders", input},
        {"remove-borders", input + " " + out},
        {"form-fields", input},
    };
    std::vector<std::string> commands;
    // The program's own table drives the loop, not the map above, so a newly added command cannot
    // go untested unnoticed.
    for (const auto& tool : tools()) {
        for (const auto& command : tool.commands) {
            // These read images or forms: they are tried on their own seeds.
            if (std::string(command.name) == "from-images" || std::string(command.name) == "fill") continue;
            const auto given = arguments.find(command.name);
            if (given == arguments.end()) {
                // Reports the gap without ending the test, so the remaining commands still run.
                ADD_FAILURE() << "no arguments for " << command.name;
                continue;
            }
            commands.push_back(std::string(command.name) + " " + given->second);
        }
    }
    return commands;
}

// First runs each command on undamaged seeds, then on mutated ones. Each input gets a folder of
// its own, so leftovers can be traced to that input's commands.
TEST(MutationSmokeTest, DamagedInputsNeverCrashHangOrLeaveOutput) {
    TempDir dir;
    test_support::write_test_pdf(dir / "seed.pdf", {.pages = 3, .title = "Titel"});
    std::vector<std::pair<std::string, std::string>> seeds = {{"pdf", read_bytes(dir / "seed.pdf")}};
    std::ofstream(dir / "password") << "geheim\n";
#ifdef FEROLIN_WITH_MUPDF
    test_support::write_test_image(dir / "seed.png", 120, 40, test_support::ImageLook::ink);
    test_support::write_test_image(dir / "seed.jpg", 120, 40, test_support::ImageLook::ink);
    seeds.emplace_back("png", read_bytes(dir / "seed.png"));
    seeds.emplace_back("jpg", read_bytes(dir / "seed.jpg"));
#endif
    seeds.emplace_back("form", test_support::test_form_pdf());
    const std::vector<std::pair<const char*, Mutation>> mutations = {
        {"flip", flip_bytes}, {"truncate", truncate}, {"xref", duplicate_xref},
        {"numbers", huge_numbers}, {"nesting", deep_nesting}};
    // Chooses the commands by the kind of seed. For an image, the damaged file is the signature
    // picture or the source of a new PDF, while the PDF to be signed stays the sound seed.
    const auto commands_for = [&](const std::string& kind, const std::string& input, const TempDir& work) {
        if (kind == "pdf") return pdf_commands(input, work.path(), dir / "password");
        const std::string out = (work / "out.pdf").string();
        if (kind == "form")
            return std::vector<std::string>{"form-fields " + input,
                                            "fill " + input + " " + out + " --feld name=Erika --feld zustimmung=an "
                                            "--feld zahlung=Karte --feld land=AT"};
        return std::vector<std::string>{"sign " + (dir / "seed.pdf").string() + " " + out + " --pages 1 --image " + input,
                                        "from-images -o " + out + " " + input};
    };
    // The sound seeds succeed in every command: a refusal below is about the damage.
    for (const auto& [kind, seed] : seeds) {
        const TempDir work;
        const std::string input = (work / ("input." + kind)).string();
        std::ofstream(input, std::ios::binary) << seed;
        for (const auto& command : commands_for(kind, input, work)) {
            // The folder is emptied after each command except for the input, so that one command's
            // output cannot influence the next.
            const CliRun run = run_cli(work.path(), command);
            // A build without an optional component says so; that is no refusal of the file.
            const bool missing_component = run.err.rfind("Diese Funktion benötigt", 0) == 0;
            EXPECT_TRUE(run.status == 0 || missing_component) << "a sound file refused: " << command << ": " << run.err;
            for (const auto& file : work.file_names())
                if (file.rfind("input.", 0) != 0) fs::remove_all(work / file);
        }
    }
    // A fixed number of rounds, so that a slow build runs them all.
    constexpr int ROUNDS = 3;
    // One generator serves all seeds, mutations and rounds in turn, so the rounds differ from each
    // other although the whole test repeats exactly.
    Random random(20261215);
    int runs = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        for (const auto& [kind, seed] : seeds) {
            for (const auto& [mutation_name, mutate] : mutations) {
                const TempDir work;
                const std::string input = (work / ("input." + kind)).string();
                // The file is written once for each mutation and then shared by all commands of
                // its kind, so they are tried on the same damage.
                std::ofstream(input, std::ios::binary) << mutate(seed, random);
                const std::string out = (work / "out.pdf").string();
                for (const auto& command : commands_for(kind, input, work)) {
                    SCOPED_TRACE(std::string(kind) + " " + mutation_name + " round " + std::to_string(round) + ": " +
                                 command);
                    const CliRun run = run_cli(work.path(), command);
                    ++runs;
                    // Ends the whole test at once, since WEXITSTATUS has a meaning only after a
                    // normal exit.
                    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by a signal";
                    const int code = WEXITSTATUS(run.status);
                    // This also catches a hang, which timeout turns into 124, and a crash that a
                    // shell in between reports as 128 plus the signal number.
                    EXPECT_TRUE(code == 0 || code == 1) << "exit " << code << ": " << run.err;
                    // The exit code alone is not enough here: the undefined behaviour sanitizer by
                    // default prints its "runtime error" line and lets the program go on, possibly
                    // to exit 0.
                    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
                    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
                    // Exit 1 is a proper refusal and has duties: no output file, a message, and no
                    // English in it. With exit 0 the output is not examined here, since a reader
                    // may have repaired the damage.
                    if (code == 1) {
                        EXPECT_FALSE(fs::exists(out)) << "output after a failure";
                        EXPECT_FALSE(run.err.empty()) << "a failure says what failed";
                        EXPECT_FALSE(has_english(run.err)) << run.err;
                    }
                    EXPECT_FALSE(has_hidden_temporary(work.path())) << "temporary file left behind";
                    // Removed before the next command, whose failure would otherwise be blamed for
                    // this one's output. Removing a file that does not exist is no error.
                    fs::remove(out);
                }
            }
        }
    }
    // Guards against loops that silently do nothing. The form seed alone accounts for 3 rounds x 5
    // mutations x 2 commands = 30 runs, so more than 30 shows that another seed ran too.
    EXPECT_GT(runs, 30);
}

// Three pages showing "Seite N"; `content(n)` may replace a page's content stream.
std::vector<std::string> three_pages(const std::function<std::string(int)>& content = nullptr) {
    // An object's number is its place in this list plus one: catalog 1, page tree 2, font 3. The
    // pages then take 4, 6 and 8 and their contents 5, 7 and 9; the /Kids array relies on this
    // order.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int page = 1; page <= 3; ++page) {
        const std::string text =
            content ? content(page) : "BT /F1 24 Tf 72 700 Td (Seite " + std::to_string(page) + ") Tj ET";
        // The size is read before the page is added. For page 1 it is 3, so the page becomes
        // object 4 and its contents 3 + 2 = 5, which is the stream added next.
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                          ">> /Contents " + std::to_string(objects.size() + 2) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    return objects;
}

// Counts with qpdf directly instead of asking the program under test. A file that qpdf cannot open
// throws, and one that needs a password cannot be counted.
std::size_t qpdf_page_count(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    return QPDFPageDocumentHelper(pdf).getAllPages().size();
}

// Every tool agrees with the information command on the pages of a damaged file, or refuses it
// naming the file; what it writes holds those pages.
TEST(MutationSmokeTest, DamagedDocumentsKeepTheirPagesInEveryToolOrAreRefused) {
    TempDir dir;
    std::ofstream(dir / "password") << "geheim\n";
    // The healthy file has nine objects. It is the base of two of the damaged ones, and the
    // updated trailer's /Size 10 counts these nine and the free entry 0.
    const std::string plain = raw_pdf(three_pages(), "/Root 1 0 R");
    // The same file with an update appended whose cross-reference section names itself as the
    // one before it: MuPDF then finds no pages, qpdf rebuilds the table and finds all three.
    const std::string update = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    // The update's cross-reference section begins right behind the new object 1. This one offset
    // serves both as startxref and as /Prev, and that makes the loop.
    const std::size_t loop_at = plain.size() + update.size();
    // A cross-reference entry is exactly 20 bytes long, line end included; the array has one more
    // for the closing zero. The offset is the length of the plain file, because the repeated
    // object 1 starts there.
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", plain.size());
    const std::string xref_loop = plain + update + "xref\n0 1\n0000000000 65535 f \n1 1\n" + entry +
                                  "trailer\n<< /Size 10 /Root 1 0 R /Prev " + std::to_string(loop_at) +
                                  " >>\nstartxref\n" + std::to_string(loop_at) + "\n%%EOF\n";
    // Page 2 ends inside an inline image that never closes: whatever follows it is swallowed.
    const std::string broken_page = raw_pdf(three_pages([](int page) {
        const std::string text = "BT /F1 24 Tf 72 700 Td (Seite " + std::to_string(page) + ") Tj ET";
        // The image of 4 x 4 pixels at 8 bits announces 16 bytes, but the stream stops after three
        // and gives no EI. The page's own text comes before it and is still complete.
        return page == 2 ? text + " BI /W 4 /H 4 /CS /G /BPC 8 ID \x01 (" : text;
    }), "/Root 1 0 R");
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t pages;         // 0: refused by every tool
        const char* stamp_refusal;  // what the stamping tools say, or null when they stamp
    };
    // Half a file and a file handed no /Root must be refused by each tool. The other two keep
    // three pages, and with the broken second page just the stamping tools refuse.
    const std::vector<Case> cases = {
        {"halb.pdf", plain.substr(0, plain.size() / 2), 0, nullptr},
        {"ohne-katalog.pdf", raw_pdf(three_pages(), ""), 0, nullptr},
        {"schleife.pdf", xref_loop, 3, nullptr},
        {"seite2-kaputt.pdf", broken_page, 3, "Auf Seite 2 wäre "},
    };
    for (const auto& [name, bytes, pages, stamp_refusal] : cases) {
        const std::string input = (dir / name).string();
        std::ofstream(input, std::ios::binary) << bytes;
        const TempDir work;
        const std::string out = (work / "out.pdf").string();
        for (const std::string& command : pdf_commands(input, work.path(), dir / "password")) {
            SCOPED_TRACE(std::string(name) + ": " + command);
            // The tool's name is what stands before the first space, as pdf_commands builds it.
            const std::string tool = command.substr(0, command.find(' '));
            const CliRun run = run_cli(work.path(), command);
            ASSERT_TRUE(WIFEXITED(run.status));
            // Without MuPDF some commands answer that a package is needed. That says nothing about
            // the damaged file, so the run is left out. In a build with MuPDF the same message
            // counts as a failure.
            if (!MUPDF_BUILT && run.err.find("benötigt das Paket") != std::string::npos) continue;
            // These three add content to existing pages, so they are the ones affected when a
            // page's own content swallows what follows it.
            const bool stamps = tool == "watermark" || tool == "page-numbers" || tool == "sign";
            const bool refused = pages == 0 || (stamps && stamp_refusal);
            // A small file may already be as small as compressing makes it.
            const bool nothing_to_do = run.err.find("ließ sich nicht weiter verkleinern") != std::string::npos;
            // Exactly one exit code is right for each pair of file and tool, unlike in the
            // mutation test, where 0 and 1 are both accepted.
            EXPECT_EQ(WEXITSTATUS(run.status), refused || nothing_to_do ? 1 : 0) << run.err;
            if (refused) {
                // A file refused as a whole must be named in German quotation marks; a refused
                // stamp must name the page instead.
                const std::string named = pages == 0 ? "„" + std::string(name) + "“" : std::string(stamp_refusal);
                EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
                EXPECT_FALSE(fs::exists(out));
            } else if (fs::exists(out) && tool != "text" && tool != "encrypt") {
                // For three pages this expects 6 from merge, which is given the file twice, 2 from
                // remove-pages, 1 from extract, 4 from arrange (3, 2, 1, 2) and 3 + 1 = 4 from
                // collate. Text is left out because its out.pdf holds no PDF, encrypt because the
                // count opens files without a password.
                const std::size_t expected = tool == "merge" ? 2 * pages
                                             : tool == "remove-pages" ? pages - 1
                                             : tool == "extract"      ? 1
                                             : tool == "arrange"      ? 4          // 3-1,2
                                             : tool == "collate"      ? pages + pages % 2  // an empty last back
                                                                      : pages;
                EXPECT_EQ(qpdf_page_count(out), expected);
            }
            const auto files = work.file_names();
            // Counts what a tool wrote into the folder under names of its own; out.pdf is left out
            // so that it cannot pass for a split page.
            const auto written = [&](const char* extension) {
                return std::count_if(files.begin(), files.end(), [&](const std::string& file) {
                    return file != "out.pdf" && fs::path(file).extension() == extension;
                });
            };
            if (!refused && tool == "to-images") {
                EXPECT_EQ(written(".png"), static_cast<long>(pages));
            }
            if (!refused && tool == "split") {
                EXPECT_EQ(written(".pdf"), static_cast<long>(pages));
            }
            if (!refused && tool == "info") {
                EXPECT_NE(read_bytes(work / "stdout").find("Seitenzahl: " + std::to_string(pages)), std::string::npos);
            }
            EXPECT_FALSE(has_hidden_temporary(work.path()));
            // Clears the folder for the next command, whose files are counted from zero. Names
            // beginning with "std" may stay, since each run overwrites stdout and stderr.
            for (const auto& file : work.file_names())
                if (file.rfind("std", 0) != 0) fs::remove(work / file);
        }
    }
}

// Small files built to exhaust a reader: each is read by every command that takes a PDF.
std::vector<std::pair<std::string, std::string>> hostile_pdfs(const fs::path& folder) {
    // Makes a sound file, lets the callback change the document or its first page, and writes it
    // under the new name. Each call overwrites plain.pdf, so the QPDF object reading from it must
    // not outlive the call.
    const auto write = [&](const std::string& name, const std::function<void(QPDF&, QPDFObjectHandle)>& change,
                           int pages = 1) {
        test_support::write_test_pdf(folder / "plain.pdf", {.pages = pages});
        QPDF pdf;
        pdf.processFile((folder / "plain.pdf").c_str());
        change(pdf, QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle());
        const std::string written = (folder / name).string();  // the writer keeps the name it is given
        QPDFWriter writer(pdf, written.c_str());
        // A fixed /ID instead of one made anew each time keeps the files the same from run to run.
        writer.setStaticID(true);
        writer.write();
        return std::pair(name, written);
    };
    std::vector<std::pair<std::string, std::string>> files;
    files.push_back(write("deep-forms.pdf", [](QPDF& pdf, QPDFObjectHandle page) {
        // 20,000 form XObjects, each drawing the next.
        QPDFObjectHandle inner = QPDFObjectHandle::newNull();
        // Built from the inside out: the first form draws a rectangle, each later one holds its
        // predecessor as /X and draws that. A reader that follows them by plain recursion needs
        // 20,000 levels of stack.
        for (int i = 0; i < 20000; ++i) {
            auto form = pdf.newStream(inner.isNull() ? std::string("0 0 10 10 re f") : std::string("/X Do"));
            form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
            form.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 100 100]"));
            if (!inner.isNull()) {
                auto resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
                resources.getKey("/XObject").replaceKey("/X", inner);
                form.getDict().replaceKey("/Resources", resources);
            }
            inner = form;
        }
        page.getKey("/Resources").replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
        // After the loop, inner is the outermost form, so drawing it from the page sets off the
        // whole chain.
        page.getKey("/Resources").getKey("/XObject").replaceKey("/X", inner);
        page.replaceKey("/Contents", pdf.newStream("/X Do"));
    }));
    // The largest 32-bit integer and a negative number, both for a document of one page. A reader
    // that reserves memory or loops by /Count alone is misled by them.
    for (const char* count : {"2147483647", "-5"}) {
        files.push_back(write(std::string("count") + count + ".pdf", [count](QPDF& pdf, QPDFObjectHandle) {
            pdf.getRoot().getKey("/Pages").replaceKey("/Count", QPDFObjectHandle::parse(count));
        }));
    }
    // The claim is too high but believable, seven for three real pages, so a mere check of the
    // range does not reveal it.
    files.push_back(write(
        "count7of3.pdf",
        [](QPDF& pdf, QPDFObjectHandle) {
            pdf.getRoot().getKey("/Pages").replaceKey("/Count", QPDFObjectHandle::newInteger(7));
        },
        3));
    files.push_back(write("huge-box.pdf", [](QPDF&, QPDFObjectHandle page) {
        page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 9000000000000000 9000000000000000]"));
    }));
    // /UserUnit multiplies the unit of 1/72 inch. At 75000 one unit is about 1042 inches long,
    // although the page box itself looks ordinary.
    files.push_back(write("user-unit.pdf", [](QPDF&, QPDFObjectHandle page) {
        page.replaceKey("/UserUnit", QPDFObjectHandle::parse("75000"));
    }));
    // At the 20 dpi given to to-images, 30000 / 72 x 20 is about 8333 pixels a side, or roughly 69
    // million pixels for one page.
    files.push_back(write("big-page.pdf", [](QPDF&, QPDFObjectHandle page) {
        page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 30000 30000]"));
    }));
    files.push_back(write("wide-image.pdf", [](QPDF& pdf, QPDFObjectHandle page) {
        // An image that claims 10,000 x 10,000 pixels of 32 colours each, with no data.
        auto image = pdf.newStream(std::string());
        image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(10000));
        image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(10000));
        image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        auto names = QPDFObjectHandle::newArray();
        for (int i = 0; i < 32; ++i) names.appendItem(QPDFObjectHandle::newName("/C" + std::to_string(i)));
        auto space = QPDFObjectHandle::parse("[/DeviceN null /DeviceCMYK << /FunctionType 2 /Domain [0 1] /N 1 >>]");
        // The null parsed above holds the place of the list of colour names, which is built in a
        // loop; item 1 of a DeviceN array is where it belongs.
        space.setArrayItem(1, names);
        image.getDict().replaceKey("/ColorSpace", space);
        page.getKey("/Resources").replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
        page.getKey("/Resources").getKey("/XObject").replaceKey("/Im", image);
        page.replaceKey("/Contents", pdf.newStream("q 500 0 0 500 0 0 cm /Im Do Q"));
    }));
    return files;
}

// Hostile files go to one command of each group that shares a way of reading and writing:
// extracting and removing pages copy pages as splitting does, removing the password and setting
// metadata read and write as encrypting does, checking borders renders as removing them does,
// and the watermark is stamped as page numbers are.
bool shown_by_its_group(const std::string& command) {
    // The space at the end of each entry makes the whole command name match, not merely its
    // beginning. A command skipped here relies on its partner still being run, so the partner must
    // not join this list.
    for (const char* same : {"extract ", "remove-pages ", "decrypt ", "set-metadata ", "check-borders ", "watermark "})
        if (command.rfind(same, 0) == 0) return true;
    return false;
}

// Unlike the mutation test, this one also measures each run. The hostile files lie in the outer
// folder and the outputs in work, so clearing work between commands leaves the inputs alone.
TEST(MutationSmokeTest, HostileFilesEndInARefusalOrACorrectResultInBoundedTimeAndMemory) {
    TempDir dir;
    std::ofstream(dir / "password") << "geheim\n";
    for (const auto& [name, input] : hostile_pdfs(dir.path())) {
        const TempDir work;
        const std::string out = (work / "out.pdf").string();
        for (const std::string& command : pdf_commands(input, work.path(), dir / "password")) {
            if (shown_by_its_group(command)) continue;
            SCOPED_TRACE(name + ": " + command);
            const auto started = std::chrono::steady_clock::now();
            // The leading "-- " goes with the measured flag: run_cli cuts off those three
            // characters, and without them it would cut into the command's name.
            const CliRun run = run_cli(work.path(), "-- " + command, true);
            const auto seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            ASSERT_TRUE(WIFEXITED(run.status)) << "ended by a signal";
            const int code = WEXITSTATUS(run.status);
            EXPECT_TRUE(code == 0 || code == 1) << "exit " << code << ": " << run.err;
            // Stricter than the 30 seconds at which timeout steps in, so a run that is slow but
            // does finish fails as well. The time includes starting the shell and the program.
            EXPECT_LT(seconds, 20) << "seconds";
            EXPECT_LT(run.peak_kilobytes, 2'000'000) << "peak memory in KB";
            if (code == 1) {
                EXPECT_FALSE(fs::exists(out)) << "output after a failure";
                // The refusals these files cause are expected to carry an umlaut or ß. Together
                // with the search for English words, this tells a German sentence from a library's
                // own text.
                EXPECT_NE(run.err.find_first_of("äöüÄÖÜß"), std::string::npos) << "a German sentence: " << run.err;
                EXPECT_FALSE(has_english(run.err)) << run.err;
            }
            EXPECT_FALSE(has_hidden_temporary(work.path())) << "temporary file left behind";
            // Takes away pictures and PDFs by extension, whichever command wrote them, so that a
            // failure of the next command is not charged with an old out.pdf.
            for (const auto& entry : fs::directory_iterator(work.path())) {
                if (entry.path().extension() == ".png" || entry.path().extension() == ".pdf") fs::remove(entry.path());
            }
        }
    }
#ifdef FEROLIN_WITH_VIPS
    // A few bytes that describe a 10,000 x 10,000 drawing with a blur over all of it.
    std::ofstream(dir / "zeichnung.svg")
        << "<svg xmlns='http://www.w3.org/2000/svg' width='10000' height='10000'><filter id='b'>"
           "<feGaussianBlur stdDeviation='200'/></filter><rect width='10000' height='10000' filter='url(#b)'/></svg>";
    const CliRun drawing = run_cli(dir.path(), "from-images -o " + (dir / "out.pdf").string() + " " +
                                                    (dir / "zeichnung.svg").string());
    // Compares the entire error output, so any further line, such as a warning from a library,
    // fails too. The drawing has 100 million pixels against the 8 million allowed.
    EXPECT_EQ(drawing.err,
              "Die Vektorgrafik „zeichnung.svg“ ist mit 10000 x 10000 Bildpunkten zu groß (höchstens 8 Millionen "
              "Bildpunkte).\n");
#endif
}

}  // namespace
}  // namespace ferolin
