// ferolin-cli as a user runs it: exit codes, the success line, messages on standard error.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "ferolin/operations/tools.h"
#include "support/fixtures.h"
#include "support/form_fixtures.h"

namespace ferolin {
namespace {

using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_test_pdf;

// The result of one finished run. Both streams are copied out of the files they were captured in,
// so a CliRun stays valid when the next run overwrites those files.
struct CliRun {
    int exit_code;
    std::string out;
    std::string err;
};

CliRun run_cli(const TempDir& dir, const std::string& arguments) {
    // The blanks before ">" and "2>" matter. The shell reads digits directly in front of ">" as a
    // descriptor number, so "rotate in out 270>file" would lose its last argument.
    const std::string command = test_support::cli_under_test(FEROLIN_CLI) + " " + arguments + " >" +
                                (dir / "stdout").string() + " 2>" + (dir / "stderr").string();
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: on Linux an exit with 1 arrives as
    // 256, and WEXITSTATUS turns it back into 1.
    return {WEXITSTATUS(status), read_bytes(dir / "stdout"), read_bytes(dir / "stderr")};
}

// Returns what any other command prints on standard output. Its exit status is dropped and its
// standard error is not captured, so a failure shows only as output that differs from what is
// expected.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    // Appends exactly the n bytes that were read, so zero bytes survive and a short last block
    // adds nothing stale. The loop ends when fread delivers 0.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

TEST(CliTest, VersionAndHelp) {
    TempDir dir;
    // The whole line is compared, so this expectation has to change along with the version number.
    EXPECT_EQ(run_cli(dir, "--version").out, "Ferolin 1.4\n");
    const CliRun help = run_cli(dir, "--help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("merge -o AUSGABE"), std::string::npos);
    EXPECT_NE(help.out.find("Eine vorhandene Ausgabedatei wird ohne Rückfrage ersetzt"), std::string::npos);
    // Asking a command for help counts as success, whereas calling it with arguments missing exits
    // with 2.
    EXPECT_EQ(run_cli(dir, "merge --help").exit_code, 0);
}

// libvips and the hundred libraries it needs take longer to load than most commands take to
// run: only the command that reads images loads it, through its module.
TEST(CliTest, TheProgramStartsWithoutTheImageLibrary) {
    // ldd lists what the loader resolves at program start, including the libraries of libraries. A
    // module opened later, while the program runs, does not appear, and that is the difference
    // this test relies on.
    TempDir dir;
    const std::string command = std::string("ldd ") + FEROLIN_CLI + " >" + (dir / "libraries").string();
    // Fatal on purpose: without a listing, the check that libvips is absent would pass for no
    // reason.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string libraries = read_bytes(dir / "libraries");
    // The counterpart to the next check: a library that must be linked is found, so the listing is
    // real and the search works.
    EXPECT_NE(libraries.find("libqpdf"), std::string::npos);
    EXPECT_EQ(libraries.find("libvips"), std::string::npos) << libraries;
}

// The second merge writes to the path that the first one filled, so the test also shows that a
// refused merge leaves an existing output alone.
TEST(CliTest, MergeSucceedsAndFails) {
    TempDir dir;
    write_test_pdf(dir / "a.pdf", {.pages = 2});
    write_test_pdf(dir / "b.pdf", {.pages = 1});
    write_test_pdf(dir / "geheim.pdf", {.pages = 1, .user_password = "x"});
    const std::string a = (dir / "a.pdf").string(), b = (dir / "b.pdf").string();
    // The name has no extension, so a program that appended ".pdf" would leave nothing at this
    // path and the page count below would fail.
    const std::string out = (dir / "out").string();

    const CliRun ok = run_cli(dir, "merge -o " + out + " " + a + " " + b);
    EXPECT_EQ(ok.exit_code, 0);
    EXPECT_EQ(ok.out, "Erfolg: 2 Dateien zusammengefügt und gespeichert unter " + out + "\n");
    EXPECT_EQ(test_support::page_labels(out).size(), 3u) << "the output path is taken as given";

    // The readable file comes first and the protected one second, so the refusal has to cover the
    // whole merge and not just the file it concerns.
    const CliRun refused = run_cli(dir, "merge -o " + out + " " + a + " " + (dir / "geheim.pdf").string());
    EXPECT_EQ(refused.exit_code, 1);
    // Only the file name appears in the message, although the full path was passed.
    EXPECT_EQ(refused.err, "Datei ist passwortgeschützt: geheim.pdf\n");
    // Still the 2 + 1 pages of the first merge. Had the refused one saved what it could read, the
    // file would hold the 2 pages of a.pdf.
    EXPECT_EQ(test_support::page_labels(out).size(), 3u);
}

TEST(CliTest, PageCommands) {
    TempDir dir;
    write_test_pdf(dir / "in.pdf", {.pages = 4});
    const std::string in = (dir / "in.pdf").string(), out = (dir / "out.pdf").string();
    // Each case holds the arguments, the exact success line and the number of pages expected in
    // the output. Removing pages 2-3 of 4 leaves 2. The order "4-2,4" means 4, 3, 2, 4: page 4 is
    // used twice and page 1 is dropped, which makes 4 again.
    const std::tuple<std::string, std::string, std::size_t> cases[] = {
        {"remove-pages " + in + " " + out + " 2-3", "Erfolg: 2 Seite(n) entfernt, gespeichert unter " + out + "\n", 2},
        {"extract " + in + " " + out + " 2 3", "Erfolg: Seiten 2 bis 3 extrahiert, gespeichert unter " + out + "\n", 2},
        {"rotate " + in + " " + out + " 270", "Erfolg: Datei um 270 Grad gedreht, gespeichert unter " + out + "\n", 4},
        {"arrange " + in + " " + out + " 4-2,4",
         "Erfolg: 4 Seiten in neuer Reihenfolge: 4 bis 2, 4, gespeichert unter " + out + "\n", 4},
        {"collate " + in + " " + out + " --rueckseiten-vorwaerts",
         "Erfolg: Duplex-Scan zusammengeführt, 4 Seiten, Vorder- und Rückseiten abwechselnd, gespeichert unter " + out +
             "\n",
         4},
    };
    // All cases write to the same out.pdf, each replacing the result of the one before. Only the
    // number of pages is checked here, not their order.
    for (const auto& [arguments, line, pages_left] : cases) {
        const CliRun run = run_cli(dir, arguments);
        EXPECT_EQ(run.exit_code, 0) << arguments;
        EXPECT_EQ(run.out, line);
        EXPECT_EQ(test_support::page_labels(out).size(), pages_left);
    }
    // A folder of its own, because `dir` already holds the input and the captured output, which
    // would spoil the count of files.
    const TempDir pages;
    EXPECT_EQ(run_cli(dir, "split " + in + " " + pages.path().string()).out,
              "Erfolg: 4 Seiten wurden in " + pages.path().string() + " gespeichert.\n");
    EXPECT_EQ(pages.file_names().size(), 4u);
    const TempDir halves;
    // Four pages in parts of three give 3 + 1, hence two parts and the remark about the shorter
    // last one.
    EXPECT_EQ(run_cli(dir, "split " + in + " " + halves.path().string() + " --alle 3").out,
              "Erfolg: 2 Teile zu je 3 Seiten (der letzte mit 1) wurden in " + halves.path().string() + " gespeichert.\n");
    // The names come from the input's name and a part number padded to two digits.
    EXPECT_EQ(halves.file_names(), (std::vector<std::string>{"in_Teil_01.pdf", "in_Teil_02.pdf"}));
    // A target folder that is not there, or a file, is named before any work.
    EXPECT_EQ(run_cli(dir, "split " + in + " " + (dir / "fehlt").string()).err,
              "Den Ordner „" + (dir / "fehlt").string() + "“ gibt es nicht.\n");
    // The input file doubles as a target that exists but is not a folder.
    EXPECT_EQ(run_cli(dir, "split " + in + " " + in).err, "Das Ziel „" + in + "“ ist kein Ordner.\n");

    // The page list is well formed, and only the document shows that page 7 of 4 does not exist.
    // Such failures exit with 1; a call that is wrong in itself exits with 2.
    const CliRun bad_list = run_cli(dir, "remove-pages " + in + " " + out + " 7");
    EXPECT_EQ(bad_list.exit_code, 1);
    EXPECT_EQ(bad_list.err, "Seite 7 liegt außerhalb des gültigen Bereichs (1-4).\n");
}

#ifdef FEROLIN_WITH_MUPDF
TEST(CliTest, SignPrintsTheSummary) {
    TempDir dir;
    write_test_pdf(dir / "in.pdf", {.pages = 2});
    const std::string in = (dir / "in.pdf").string(), out = (dir / "out.pdf").string();
    // "--pages 2" restricts the signature to one of the two pages, so the summary counts 1 page
    // and gives a position for page 2 alone.
    const CliRun run =
        run_cli(dir, "sign " + in + " " + out + " --pages 2 --date 1.1.2027 --name 'Jürgen' --position unten-links");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "Erfolg: Datum/Unterschrift auf 1 Seite(n) eingefügt, gespeichert unter " + out +
                           ". Seite 2: im linken Bereich, etwa 5.1 cm vom unteren Seitenrand entfernt.\n");
    // Everything after "--" is a plain argument, so the options have to stand before it. Only the
    // parsing matters here, therefore the success line is not compared.
    const CliRun ended = run_cli(dir, "sign --date 1.1.2027 -- " + in + " " + out);
    EXPECT_EQ(ended.exit_code, 0) << "\"--\" ends the options: " << ended.err;
    // The test never creates x.png. The message must be about the two conflicting options, so the
    // conflict has to be noticed before the image is looked for.
    const CliRun both = run_cli(dir, "sign " + in + " " + out + " --image x.png --name Anna");
    EXPECT_EQ(both.exit_code, 1);
    EXPECT_EQ(both.err,
              "Bitte entweder eine Unterschrift-Bilddatei ODER einen Namen für die Schreibschrift-Unterschrift "
              "angeben, nicht beides.\n");
}
#endif

// The steps build on each other: brief.pdf is encrypted to geheim.pdf, that is decrypted to
// offen.pdf, and offen.pdf is the input of the later metadata runs. The password file is rewritten
// between the runs, so moving a step changes which password the next one reads.
TEST(CliTest, PasswordsComeFromStandardInputOnly) {
    TempDir dir;
    write_test_pdf(dir / "brief.pdf", {.pages = 2});
    const std::string brief = (dir / "brief.pdf").string(), geheim = (dir / "geheim.pdf").string();
    const std::string offen = (dir / "offen.pdf").string(), password = (dir / "password").string();
    // The temporary stream is closed at the end of the statement, so the password is on disk
    // before the program starts to read it.
    std::ofstream(dir / "password") << "Grüße\n";
    EXPECT_EQ(run_cli(dir, "encrypt " + brief + " " + geheim + " <" + password).out,
              "Erfolg: Datei verschlüsselt und gespeichert unter " + geheim + "\n");
    // Without the password only the name and the protection are known. The other values must read
    // as unknown rather than as 0 or empty, and the program must not fail.
    EXPECT_EQ(run_cli(dir, "info " + geheim).out,
              "Datei: geheim.pdf\nSeitenzahl: unbekannt (passwortgeschützt)\nTitel: unbekannt\nAutor: unbekannt\n"
              "Passwortgeschützt: Ja\nGescannte Seiten ohne Text: unbekannt\n");

    // A different spelling, and so different bytes: the program must not treat the two as the same
    // word.
    std::ofstream(dir / "password") << "Gruesse\n";
    const CliRun wrong = run_cli(dir, "decrypt " + geheim + " " + offen + " <" + password);
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_EQ(wrong.err, "Das Passwort ist falsch.\n");
    // A line without its end, or with a Windows one, is the same password.
    for (const char* line : {"Grüße", "Grüße\r\n"}) {
        std::ofstream(dir / "password") << line;
        // Each round writes offen.pdf again, so the second password form has to succeed over the
        // output of the first.
        EXPECT_EQ(run_cli(dir, "decrypt " + geheim + " " + offen + " <" + password).out,
                  "Erfolg: Passwortschutz entfernt, gespeichert unter " + offen + "\n");
    }
    EXPECT_EQ(test_support::page_labels(offen).size(), 2u);
    // A file without protection is not said to have lost one.
    EXPECT_EQ(run_cli(dir, "decrypt " + offen + " " + (dir / "kopie.pdf").string() + " <" + password).out,
              "Erfolg: Die Datei war nicht passwortgeschützt; sie wurde unverändert gespeichert unter " +
                  (dir / "kopie.pdf").string() + "\n");

    // The longest password that encryption keeps whole works; one byte more is refused, and a
    // line that never ends is not read to its end.
    const std::string longest(127, 'p');
    std::ofstream(dir / "password") << longest << "\n";
    EXPECT_EQ(run_cli(dir, "encrypt " + brief + " " + (dir / "lang.pdf").string() + " <" + password).exit_code, 0);
    // A second program opens the file with all 127 bytes. Had the password been shortened on the
    // way in, the full one would not match and qpdf would not print the page count.
    EXPECT_EQ(run("qpdf --password=" + longest + " --show-npages " + (dir / "lang.pdf").string()), "2\n");
    // The first line is 128 bytes long, one over the limit. The second has ten million bytes and
    // no line end, so the input ends before the line does.
    for (const std::string& line : {longest + "p\n", std::string(10'000'000, 'p')}) {
        std::ofstream(dir / "password") << line;
        const CliRun too_long = run_cli(dir, "encrypt " + brief + " " + (dir / "zu-lang.pdf").string() + " <" + password);
        EXPECT_EQ(too_long.err, "Das Passwort ist zu lang: höchstens 127 Bytes.\n");
        // The refusal comes before any output: not even an empty file is left at the target.
        EXPECT_FALSE(std::filesystem::exists(dir / "zu-lang.pdf"));
    }

    // A title cannot forge lines of the report or reach the terminal.
    const CliRun forged = run_cli(dir, "set-metadata " + offen + " " + (dir / "falsch.pdf").string() +
                                           " --title \"$(printf 'X\\nSeitenzahl: 999\\033[2J')\" --author A");
    // The shell's printf turns \n into a real line break and \033 into the escape byte, so the
    // program receives both inside the title and accepts them.
    EXPECT_EQ(forged.exit_code, 0);
    // The line break is shown as a blank and the escape byte as the text \x1B. The forged page
    // count therefore stays inside the title line, below the real one.
    EXPECT_EQ(run_cli(dir, "info " + (dir / "falsch.pdf").string()).out,
              "Datei: falsch.pdf\nSeitenzahl: 2\nTitel: X Seitenzahl: 999\\x1B[2J\nAutor: A\nPasswortgeschützt: Nein\nGescannte Seiten ohne Text: 0\n");

    // The target is the earlier input brief.pdf, which gets replaced. The dash and the euro sign
    // lie outside Latin-1 and must come back unchanged, and '' passes an author that is present
    // but empty.
    const CliRun named = run_cli(dir, "set-metadata " + offen + " " + brief + " --title 'Über – €' --author ''");
    EXPECT_EQ(named.out, "Erfolg: Metadaten geändert, gespeichert unter " + brief + "\n");
    EXPECT_EQ(run_cli(dir, "info " + brief).out,
              "Datei: brief.pdf\nSeitenzahl: 2\nTitel: Über – €\nAutor: (kein Autor hinterlegt)\n"
              "Passwortgeschützt: Nein\nGescannte Seiten ohne Text: 0\n");
}

TEST(CliTest, ConversionCommands) {
    TempDir dir;
    write_test_pdf(dir / "brief.pdf", {.pages = 2, .label_prefix = "B"});
    const std::string brief = (dir / "brief.pdf").string(), text = (dir / "brief.txt").string();
    const CliRun exported = run_cli(dir, "text " + brief + " " + text);
    EXPECT_EQ(exported.out, "Erfolg: Text aus 2 Seite(n) exportiert, gespeichert unter " + text + "\n");
    EXPECT_EQ(exported.err, "");
    // Not const, because the carriage returns are taken out when another program than the built
    // one is under test.
    std::string written = read_bytes(text);
    // The Windows program ends its lines with CR LF (scripts/test-windows.sh checks that).
    if (std::getenv("FEROLIN_CLI_UNDER_TEST")) std::erase(written, '\r');
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // this way.
    EXPECT_EQ(written.rfind("--- Seite 1 ---\nB1", 0), 0u);
#ifdef FEROLIN_WITH_MUPDF
    const std::string folder = (dir / "bilder").string();
    std::filesystem::create_directory(folder);
    // The format is accepted in mixed case, reported as JPG and written with the ending .jpg. Page
    // numbers in the file names have three digits.
    EXPECT_EQ(run_cli(dir, "to-images " + brief + " " + folder + " --format Jpeg --dpi 72").out,
              "Erfolg: 2 Seite(n) als JPG-Bilder in " + folder + " gespeichert.\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "bilder" / "brief_Seite_002.jpg"));
    // An unknown image format exits with 1, unlike an unknown compression quality, which counts as
    // a usage error and exits with 2.
    const CliRun gif = run_cli(dir, "to-images " + brief + " " + folder + " --format gif");
    EXPECT_EQ(gif.exit_code, 1);
    EXPECT_EQ(gif.err, "Ungültiges Bildformat: gif\n");
#endif
    // In a build without MuPDF this file was never written, so the command below has to fail there
    // as well.
    const std::string page_one = (dir / "bilder" / "brief_Seite_001.jpg").string();
    // The same image is given twice and must count as two: repeated inputs are not merged into
    // one.
    const CliRun combined = run_cli(dir, "from-images -o " + (dir / "neu.pdf").string() + " " + page_one + " " + page_one);
#if defined(FEROLIN_WITH_MUPDF) && defined(FEROLIN_WITH_VIPS)
    EXPECT_EQ(combined.out, "Erfolg: 2 Bild(er) zu PDF zusammengefügt, gespeichert unter " + (dir / "neu.pdf").string() + "\n");
    EXPECT_EQ(combined.err, "");
#else
    EXPECT_EQ(combined.exit_code, 1) << "no image library in this build";
#endif
}

#ifdef FEROLIN_WITH_MUPDF
TEST(CliTest, BorderCommands) {
    TempDir dir;
    // The extra content paints a black bar 595 wide and 30 high along the bottom of each page, in
    // the manner of a scanner's edge.
    write_test_pdf(dir / "scan.pdf", {.pages = 2, .extra_content = "0 g 0 0 595 30 re f\n"});
    const std::string scan = (dir / "scan.pdf").string(), clean = (dir / "sauber.pdf").string();
    const CliRun checked = run_cli(dir, "check-borders " + scan);
    // PDF coordinates start at the bottom, where the bar lies, yet it is the far y value that
    // shrinks, to 811.8. The report thus counts y from the top of the page.
    EXPECT_EQ(checked.out,
              "Prüfung abgeschlossen: schwarze Rahmen auf Seite(n) 1, 2 gefunden.\n"
              "Seite 1: innerer Bereich von (0.0, 0.0) bis (595.0, 811.8) pt\n"
              "Seite 2: innerer Bereich von (0.0, 0.0) bis (595.0, 811.8) pt\n");
    EXPECT_EQ(run_cli(dir, "remove-borders " + scan + " " + clean).out,
              "Erfolg: Rahmen auf 2 von 2 Seite(n) entfernt, gespeichert unter " + clean + "\n");
    // The detector is run on the cleaned file, so removal and detection must agree on what a
    // border is.
    EXPECT_EQ(run_cli(dir, "check-borders " + clean).out, "Prüfung abgeschlossen: kein schwarzer Rahmen gefunden.\n");
}
#endif

TEST(CliTest, CompressionAndStampingCommands) {
    TempDir dir;
    write_test_pdf(dir / "brief.pdf", {.pages = 2});
    const std::string brief = (dir / "brief.pdf").string(), out = (dir / "out.pdf").string();
    const CliRun compressed = run_cli(dir, "compress " + brief + " " + out + " --quality hoch");
    EXPECT_EQ(compressed.exit_code, 0);
    // The sizes depend on how well the streams pack, so only the start and the end of the line are
    // fixed, not the figures between them.
    EXPECT_EQ(compressed.out.rfind("Erfolg: Komprimiert von 1 KB auf ", 0), 0u) << compressed.out;
    EXPECT_NE(compressed.out.find("% kleiner), gespeichert unter " + out +
                                  ". Kein Bild ließ sich verkleinern, daher ergibt jede Bildqualität dieselbe Datei.\n"),
              std::string::npos)
        << "a file without images says that the quality made no difference";
#ifdef FEROLIN_WITH_MUPDF
    EXPECT_EQ(run_cli(dir, "watermark " + brief + " " + out + " Entwurf").out,
              "Erfolg: Wasserzeichen eingefügt, gespeichert unter " + out + "\n");
    EXPECT_EQ(run_cli(dir, "page-numbers " + brief + " " + out + " --start 5 --position unten-links").out,
              "Erfolg: Seitenzahlen eingefügt, gespeichert unter " + out + "\n");
    // The shell passes '' as an argument that exists but is empty. It therefore fails with 1 and
    // its own message, whereas leaving the text out is a usage error with 2.
    const CliRun refused = run_cli(dir, "watermark " + brief + " " + out + " ''");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "Bitte einen Wasserzeichen-Text eingeben.\n");
#endif
}

TEST(CliTest, ProgressOnlyWhenAskedForOutsideATerminal) {
    TempDir dir;
    write_test_pdf(dir / "brief.pdf", {.pages = 3});
    const std::string brief = (dir / "brief.pdf").string(), out = (dir / "out.txt").string();
    EXPECT_EQ(run_cli(dir, "text " + brief + " " + out).err, "") << "success says nothing on standard error";
    // Standard error is a file in these runs, not a terminal, so progress has to be requested. The
    // option stands before the paths here, which must work too.
    const CliRun asked = run_cli(dir, "text --fortschritt " + brief + " " + out);
    EXPECT_EQ(asked.exit_code, 0) << asked.err;
    EXPECT_EQ(asked.err, "Seite 1 von 3\nSeite 2 von 3\nSeite 3 von 3\n");
}

// Every command of the tool table runs: without arguments it says how it is called.
TEST(CliTest, EveryCommandOfTheToolTableAnswers) {
    TempDir dir;
    const std::string help = run_cli(dir, "--help").out;
    // The loop follows the table, so a new command is covered without a change here, and the
    // expected usage text comes from the same entry.
    for (const auto& tool : tools()) {
        for (const auto& command : tool.commands) {
            const CliRun run = run_cli(dir, command.name);
            EXPECT_EQ(run.exit_code, 2) << command.name << ": " << run.err;
            EXPECT_NE(run.err.find(std::string("Aufruf: ferolin-cli ") + command.name + " " + command.usage),
                      std::string::npos)
                << run.err;
            // The two blanks in front and the line break behind make sure that the help shows the
            // usage as a whole line, not as part of a longer one.
            EXPECT_NE(help.find(std::string("  ") + command.name + " " + command.usage + "\n"), std::string::npos);
        }
    }
}

TEST(CliTest, UsageErrorsExitWithTwo) {
    TempDir dir;
    // The test creates none of the files named, so these errors must be found before a file is
    // opened; a missing file would exit with 1. Some values aim at number parsing: 4294967297 is
    // 2^32 + 1 and would become 1 if cut to 32 bits, ' 72' has a leading blank that strtol would
    // skip, and the page of twenty nines does not fit into 64 bits.
    for (const char* arguments : {"", "gibtsnicht", "merge a.pdf b.pdf", "merge -o out.pdf a.pdf", "rotate a b 45",
                                  "extract a b 1 x", "split a", "sign a b", "sign a b --farbe rot",
                                  "sign a b --name --date", "sign a b --date 1 --date 2", "encrypt a b geheim",
                                  "decrypt a b geheim", "info", "set-metadata a b --title T", "from-images a.png",
                                  "to-images a", "text a", "check-borders", "remove-borders a",
                                  "compress a b --quality stark", "page-numbers a b --start 0",
                                  "to-images a b --dpi 4294967297", "to-images a b --dpi ' 72'", "extract a b 1 99999999999999999999",
                                  "page-numbers a b --position oben", "watermark a b", "split a b --alle 0",
                                  "split a b --alle 2 --lesezeichen", "arrange a b", "collate a",
                                  "collate a b --rueckseiten", "form-fields", "fill a", "fill a b --feld",
                                  "fill a b --feld =x", "fill a b --werte"}) {
        const CliRun run = run_cli(dir, arguments);
        EXPECT_EQ(run.exit_code, 2) << arguments;
        // Each refusal also has to say something, so a bare exit code is not enough.
        EXPECT_FALSE(run.err.empty()) << arguments;
    }
}

// Values from a file and from the command line, the latter winning; the listing shows them back.
TEST(CliTest, FormCommands) {
    TempDir dir;
    std::ofstream(dir / "antrag.pdf", std::ios::binary) << test_support::test_form_pdf();
    // A line starting with "#" is a remark. The other three each set a field, and two of them are
    // left alone by the command line later.
    std::ofstream(dir / "werte.txt") << "# Antrag\nname=Erika Muster\ngebdat=01.02.1990\nzustimmung=an\n";
    const std::string in = (dir / "antrag.pdf").string(), out = (dir / "aus.pdf").string();
    // The form has 12 fields, so number 13 names none. One wrong field fails the whole call,
    // although the other values are fine.
    const CliRun filled = run_cli(dir, "fill " + in + " " + out + " --werte " + (dir / "werte.txt").string() +
                                           " --feld 'name=Max Muster' --feld 13=x");
    EXPECT_EQ(filled.exit_code, 1);
    EXPECT_EQ(filled.err, "Das Formular hat kein Feld „13“. Die Namen und Nummern der Felder nennt „ferolin-cli "
                          "form-fields“.\n");
    const CliRun fixed = run_cli(dir, "fill " + in + " " + out + " --werte " + (dir / "werte.txt").string() +
                                          " --feld 'name=Max Muster' --feld 12=Köln");
    EXPECT_EQ(fixed.exit_code, 0) << fixed.err;
    // Three values come from the file and two from the command line, but "name" is in both and
    // counts once: 3 + 2 - 1 = 4.
    EXPECT_EQ(fixed.out, "Erfolg: 4 Felder ausgefüllt und gespeichert unter " + out + "\n");
    EXPECT_EQ(fixed.err, "");
    const CliRun listed = run_cli(dir, "form-fields " + out);
    EXPECT_EQ(listed.exit_code, 0);
    // The parts of a line are separated by tabs, and an optional field leaves its place empty. The
    // leading line break ties a number to the start of its line, so "1" cannot match inside "11".
    // "Max Muster" shows that the command line won over the file.
    for (const char* line : {"Formular mit 12 Feldern, davon 2 Pflichtfelder\n",
                             "\n1\tTextfeld\tName laut Ausweis (name)\tMax Muster\tPflichtfeld\tSeite 1\n",
                             "\n7\tKontrollkästchen\tIch stimme zu (zustimmung)\tan\t\tSeite 1\n",
                             "\n12\tTextfeld\tOrt (ort)\tKöln\t\tSeite 2\n"})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << listed.out;
}

}  // namespace
}  // namespace ferolin
