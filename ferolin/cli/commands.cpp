/*
 * Carries out the commands of the command line. A name is looked up with command_runner(); the
 * function found checks its arguments, hands the work to an operation, prints a status to standard
 * output and returns 0. Failure is not a return value here: badly formed arguments throw
 * UsageError, and what an operation throws passes through to the caller. Commands with named
 * options go through parse_options(), merge and from-images share the "-o" form, and passwords
 * come from standard input instead of the arguments.
 */
#include "ferolin/operations/image_pdf.h"
#include "ferolin/operations/merging.h"
#include "ferolin/cli/commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "ferolin/operations/arranging.h"
#include "ferolin/operations/borders.h"
#include "ferolin/operations/compression.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/operations/conversions.h"
#include "ferolin/operations/forms.h"
#include "ferolin/operations/page_lists.h"
#include "ferolin/operations/page_operations.h"
#include "ferolin/operations/protection.h"
#include "ferolin/operations/recognition.h"
#include "ferolin/operations/signing.h"
#include "ferolin/operations/stamping.h"
#include "ferolin/platform/console.h"

namespace ferolin::cli {
namespace {

// "-o OUTPUT" anywhere among the arguments, and the other arguments in their order.
std::pair<std::string, std::vector<std::string>> output_and_inputs(const std::vector<std::string>& args) {
    std::string output;
    std::vector<std::string> inputs;
    // "a.pdf -o out.pdf b.pdf" gives the output out.pdf and the inputs a.pdf and b.pdf. Of several
    // "-o" pairs the last one counts.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else {
            inputs.push_back(args[i]);
        }
    }
    return {output, inputs};
}

int merge(const std::vector<std::string>& args, Job* job) {
    const auto [output, inputs] = output_and_inputs(args);
    // An empty output means that "-o" was left out or was given an empty name; both are refused
    // before any file is opened.
    if (output.empty() || inputs.size() < 2)
        throw UsageError{"merge braucht -o AUSGABE und mindestens zwei Eingabedateien."};
    merge_pdfs(inputs, output, job);
    std::cout << merge_status(inputs.size(), output) << "\n";
    return 0;
}

// Reads a whole number argument, digits with an optional minus sign and nothing else, or throws
// a usage error naming it; a number beyond what can be held is no number either.
long long whole_number(const std::string& text, const char* what) {
    long long value = 0;
    // std::from_chars accepts neither leading spaces nor a plus sign and stops at the first
    // character that does not fit. "12a" therefore converts without an error and is caught only by
    // comparing `end` with the end of the text; a number too large is caught by `error`.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError{std::string(what) + " ist keine ganze Zahl: " + text};
    return value;
}

// The same, within `least` and `most`.
long long whole_number(const std::string& text, const char* what, long long least, long long most) {
    const long long value = whole_number(text, what);
    // Both limits are themselves allowed.
    if (value < least || value > most)
        throw UsageError{std::string(what) + " muss zwischen " + std::to_string(least) + " und " + std::to_string(most) +
                         " liegen: " + text};
    return value;
}

void expect_arguments(const std::vector<std::string>& args, std::size_t count) {
    if (args.size() != count) throw UsageError{"Falsche Anzahl von Argumenten."};
}

int remove(const std::vector<std::string>& args, Job* job) {
    expect_arguments(args, 3);
    // The list is parsed against the number of pages in the input, so the input is opened once
    // here, before remove_pages() works on it.
    const auto pages = parse_page_list(args[2], count_pages(args[0]));
    remove_pages(args[0], args[1], {pages.begin(), pages.end()}, job);
    std::cout << remove_status(pages.size(), args[1]) << "\n";
    return 0;
}

int extract(const std::vector<std::string>& args, Job* job) {
    expect_arguments(args, 4);
    // Only the form of the numbers is checked here. Zero, negative or reversed values go on to
    // extract_pages() as they were typed.
    const long long first = whole_number(args[2], "ERSTE");
    const long long last = whole_number(args[3], "LETZTE");
    extract_pages(args[0], args[1], first, last, job);
    std::cout << extract_status(first, last, args[1]) << "\n";
    return 0;
}

int rotate(const std::vector<std::string>& args, Job* job) {
    expect_arguments(args, 3);
    // Comparing the text itself leaves std::stoi nothing it could fail on, and refuses other
    // spellings such as "090" or "90.0".
    if (args[2] != "90" && args[2] != "180" && args[2] != "270") throw UsageError{"Winkel muss 90, 180 oder 270 sein."};
    const int angle = std::stoi(args[2]);
    rotate_pdf(args[0], args[1], angle, job);
    std::cout << rotate_status(angle, args[1]) << "\n";
    return 0;
}

// Options of the form --name VALUE, each at most once; anything else is a positional argument,
// and everything after "--" is one too.
struct Options {
    std::vector<std::string> positional;
    // The keys keep their dashes, as in "--dpi", so a lookup must include them.
    std::map<std::string, std::string> named;
    std::set<std::string> flags;  // options without a value, such as --lesezeichen
};

bool looks_like_option(const std::string& arg) {
    // One dash is not enough: "-5" may be the value of an option and then reaches that option's
    // own range check. "--" alone does count, which parse_options() relies on to find the end of
    // the options.
    return arg.rfind("--", 0) == 0;
}

Options parse_options(const std::vector<std::string>& args, std::initializer_list<const char*> known,
                      std::initializer_list<const char*> flags = {}) {
    // "in.pdf --dpi 300 out" gives the positionals "in.pdf" and "out" and the named value 300 for
    // "--dpi". With "--" in front, even "--dpi" would be positional. The number of positionals is
    // not checked here; each caller does that.
    Options options;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (options_ended || !looks_like_option(args[i])) {
            options.positional.push_back(args[i]);
            continue;
        }
        if (args[i] == "--") {
            options_ended = true;
            continue;
        }
        // Flags are looked up before named options because they take no value: the argument behind
        // a flag must be read on its own.
        if (std::find(flags.begin(), flags.end(), args[i]) != flags.end()) {
            if (!options.flags.insert(args[i]).second) throw UsageError{"Option mehrfach angegeben: " + args[i]};
            continue;
        }
        // A value that looks like an option means the value was left out ("--name --date").
        if (std::find(known.begin(), known.end(), args[i]) == known.end() || i + 1 >= args.size() ||
            looks_like_option(args[i + 1]))
            throw UsageError{"Unbekannte oder unvollständige Option: " + args[i]};
        // emplace() leaves an existing entry alone and reports false, which is how a repeated
        // option is noticed.
        if (!options.named.emplace(args[i], args[i + 1]).second)
            throw UsageError{"Option mehrfach angegeben: " + args[i]};
        // Steps over the value just stored; otherwise it would be read again as a positional
        // argument.
        ++i;
    }
    return options;
}

// Tells an option that was left out (no value) from one given as an empty text (an empty string).
// set-metadata depends on the difference.
std::optional<std::string> option(const Options& options, const char* name) {
    const auto found = options.named.find(name);
    if (found == options.named.end()) return std::nullopt;
    return found->second;
}

int split(const std::vector<std::string>& args, Job* job) {
    const Options options = parse_options(args, {"--alle"}, {"--lesezeichen"});
    expect_arguments(options.positional, 2);
    // With neither option the request keeps the defaults that SplitRequest itself sets.
    SplitRequest request;
    if (const auto every = option(options, "--alle")) {
        if (options.flags.count("--lesezeichen")) throw UsageError{"--alle und --lesezeichen schließen einander aus."};
        // The range check comes before the cast, so the number of pages fits an int.
        request = {SplitMode::every_n_pages, static_cast<int>(whole_number(*every, "--alle", 1, 1000000))};
    } else if (options.flags.count("--lesezeichen")) {
        request.mode = SplitMode::at_bookmarks;
    }
    const auto parts = split_pdf(options.positional[0], options.positional[1], request, job);
    std::cout << split_status(request, parts, options.positional[1]) << "\n";
    return 0;
}

int arrange(const std::vector<std::string>& args, Job* job) {
    expect_arguments(args, 3);
    // As in remove-pages, the page count of the input is needed before the argument can be read.
    const auto order = parse_page_order(args[2], count_pages(args[0]));
    arrange_pages(args[0], args[1], order, job);
    std::cout << arrange_status(order, args[1]) << "\n";
    return 0;
}

int collate(const std::vector<std::string>& args, Job* job) {
    const Options options =
        parse_options(args, {"--rueckseiten"}, {"--rueckseiten-vorwaerts", "--leere-rueckseite"});
    expect_arguments(options.positional, 2);
    // The values are filled in by position. The last two are both bool, so swapping them would
    // still compile and would exchange the meaning of the two flags. A missing "--rueckseiten"
    // stays an absent value and does not become an empty path.
    const DuplexScan scan{options.positional[0], option(options, "--rueckseiten"),
                          options.flags.count("--rueckseiten-vorwaerts") > 0,
                          options.flags.count("--leere-rueckseite") > 0};
    const auto order = collate_duplex(scan, options.positional[1], job);
    std::cout << collate_status(order, options.positional[1]) << "\n";
    return 0;
}

int sign(const std::vector<std::string>& args, Job* job) {
    const Options options = parse_options(args, {"--pages", "--date", "--image", "--name", "--position"});
    expect_arguments(options.positional, 2);
    const auto& in = options.positional[0];
    const auto& out = options.positional[1];
    // The checks that need no file come first, as in the operation itself.
    const auto date = option(options, "--date"), image = option(options, "--image"), name = option(options, "--name");
    // "--pages" and "--position" only say where to sign, so they are not enough on their own.
    if (!date && !image && !name) throw UsageError{"sign braucht --date, --image oder --name."};
    // A missing "--pages" is replaced by the constant and resolved in the same way as a typed
    // value, so there is one path for both.
    const auto pages =
        resolve_sign_target_pages(option(options, "--pages").value_or(SIGNATURE_TARGET_ALL), count_pages_to_sign(in));
    const auto [count, results] =
        sign_pdf(in, out, pages, date, image, name, option(options, "--position").value_or(BOTTOM_RIGHT), job);
    std::cout << sign_status(count, out, sign_summary(results)) << "\n";
    return 0;
}

// The password: the first line of standard input, without its line end, exactly as typed.
// Reading stops soon after the longest password that encryption can keep: a line that goes on
// is refused, whatever follows it.
std::string read_password() {
    // This limit only bounds the reading. A password longer than MAX_PASSWORD_BYTES but within
    // four times that length is returned and left to the operation.
    constexpr std::size_t READ_LIMIT = 4 * MAX_PASSWORD_BYTES;
    std::string password;
    password.reserve(READ_LIMIT + 4);  // no copy of the secret is left behind by growing
    {
        // The inner block ends the hidden input as soon as the line is read, before anything below
        // can throw or a command prints its status.
        const HiddenInput hidden;
        read_input_line(password, READ_LIMIT);
    }
    if (password.size() > READ_LIMIT) {
        // The callers create their own eraser only once this function has returned, so the path
        // that throws needs one here.
        const SecretEraser eraser(password);
        throw InvalidInputError(password_too_long_message());
    }
    // A line that ended in CR LF still carries the CR. Just one is removed; spaces and other
    // characters stay part of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

void expect_password_arguments(const std::vector<std::string>& args) {
    // A third argument may well be a password, so it gets this explanation instead of the plain
    // message about the count. Too few arguments go on to the general check.
    if (args.size() > 2)
        throw UsageError{"Das Passwort wird nie auf der Befehlszeile angegeben (dort stünde es in der Prozessliste "
                         "und im Verlauf der Shell), sondern als eine Zeile auf der Standardeingabe."};
    expect_arguments(args, 2);
}

int encrypt(const std::vector<std::string>& args, Job* job) {
    // Checked before the password is read, so nobody types one for a command that is then refused.
    expect_password_arguments(args);
    std::string password = read_password();
    // Set up directly after reading, so it also covers the usage error below and anything that
    // encrypt_pdf() throws.
    const SecretEraser eraser(password);
    if (password.empty()) throw UsageError{"Bitte ein Passwort eingeben (eine Zeile auf der Standardeingabe)."};
    const bool replaced_owner = encrypt_pdf(args[0], args[1], password, std::nullopt, job);
    std::cout << encrypt_status(args[1], replaced_owner) << "\n";
    return 0;
}

int decrypt(const std::vector<std::string>& args, Job* job) {
    expect_password_arguments(args);
    std::string password = read_password();
    const SecretEraser eraser(password);
    // Unlike encrypt, this command passes an empty password on to the operation. The result only
    // changes the wording of the status; a file that was not protected is no failure here.
    const bool was_protected = decrypt_pdf(args[0], args[1], password, job);
    std::cout << decrypt_status(args[1], was_protected) << "\n";
    return 0;
}

// The job goes unused, but the parameter must stay: the table in command_runner() holds functions
// of one type.
int info(const std::vector<std::string>& args, Job*) {
    expect_arguments(args, 1);
    std::cout << pdf_info_text(get_pdf_info(args[0]), args[0]) << "\n";
    return 0;
}

int set_metadata(const std::vector<std::string>& args, Job* job) {
    const Options options = parse_options(args, {"--title", "--author"});
    expect_arguments(options.positional, 2);
    const auto title = option(options, "--title"), author = option(options, "--author");
    // The operation takes both texts, and a value left out could not be told from one meant to be
    // empty. Both must therefore be given, if only as "".
    if (!title || !author) throw UsageError{"set-metadata braucht --title und --author (auch leer: \"\")."};
    set_pdf_metadata(options.positional[0], options.positional[1], *title, *author, job);
    std::cout << metadata_status(options.positional[1]) << "\n";
    return 0;
}

int to_images(const std::vector<std::string>& args, Job* job) {
    const Options options = parse_options(args, {"--format", "--dpi"});
    expect_arguments(options.positional, 2);
    const std::string format = option(options, "--format").value_or("png");
    const auto dpi = option(options, "--dpi");
    // Without "--dpi" the resolution is 150; a typed value must lie between 1 and 2400, which also
    // makes the cast to int lossless.
    const ExportedImages exported = pdf_to_images(options.positional[0], options.positional[1], format,
                                                  dpi ? static_cast<int>(whole_number(*dpi, "--dpi", 1, 2400)) : 150,
                                                  job);
    std::cout << images_status(exported, format, options.positional[1]) << "\n";
    return 0;
}

int from_images(const std::vector<std::string>& args, Job* job) {
    // The images keep the order in which they were typed, and go to images_to_pdf() in that order.
    const auto [output, images] = output_and_inputs(args);
    if (output.empty() || images.empty()) throw UsageError{"from-images braucht -o AUSGABE und mindestens ein Bild."};
    const int count = images_to_pdf(images, output, job);
    std::cout << from_images_status(count, output) << "\n";
    return 0;
}

int text(const std::vector<std::string>& args, Job* job) {
    std::vector<std::string> files = args;
    // The flag may stand anywhere. Only its first occurrence is taken out, so a second one stays
    // among the files and fails the count of two.
    const auto without = std::find(files.begin(), files.end(), std::string("--ohne-ocr"));
    // Worked out before the erase, which makes `without` invalid. Where text recognition did not
    // start, the command does not refuse but extracts with `read_scans` false.
    const bool read_scans = without == files.end() && capabilities().ocr;
    if (without != files.end()) files.erase(without);
    expect_arguments(files, 2);
    std::cout << text_status(extract_text_from_pdf(files[0], files[1], job, read_scans), files[1]) << "\n";
    return 0;
}

int ocr(const std::vector<std::string>& args, Job* job) {
    const Options options = parse_options(args, {"--sprache"}, {"--schraeg-lassen"});
    expect_arguments(options.positional, 2);
    RecognitionOptions recognition;
    recognition.languages = option(options, "--sprache").value_or(DEFAULT_LANGUAGE);
    // Checked here so that the message can name the option and list the accepted keys, before the
    // input is opened.
    if (!is_choice(RECOGNITION_LANGUAGES, recognition.languages))
        throw UsageError{"--sprache muss " + choice_keys(RECOGNITION_LANGUAGES) + " sein."};
    // The flag is worded as a refusal, so straightening is on unless it is given.
    recognition.straighten = options.flags.count("--schraeg-lassen") == 0;
    const auto result = recognize_text(options.positional[0], options.positional[1], recognition, job);
    std::cout << recognition_status(result, options.positional[1]) << "\n";
    return 0;
}

std::string one_decimal(double value) {
    char text[32];
    // Rounds to one decimal, so 841.89 becomes "841.9". The size given to snprintf cuts longer
    // text off at the buffer's end.
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

int check_borders(const std::vector<std::string>& args, Job* job) {
    expect_arguments(args, 1);
    const auto found = check_black_borders(args[0], job);
    // The summary comes first, then one line for each page found; with nothing found it stands
    // alone.
    std::cout << borders_found_status(found) << "\n";
    // The inner area of each page, in points from the top-left corner of the visible page.
    for (const auto& [page, area] : found)
        std::cout << "Seite " << page << ": innerer Bereich von (" << one_decimal(area.x0) << ", "
                  << one_decimal(area.y0) << ") bis (" << one_decimal(area.x1) << ", " << one_decimal(area.y1)
                  << ") pt\n";
    return 0;
}

int remove_borders(const std::vector<std::string>& args, Job* job) {
    expect_arguments(args, 2);
    const auto [total, treated] = remove_black_borders(args[0], args[1], job);
    std::cout << borders_removed_status(total, treated, args[1]) << "\n";
    return 0;
}

int compress(const std::vector<std::string>& args, Job* job) {
    const Options options = parse_options(args, {"--quality"});
    expect_arguments(options.positional, 2);
    const std::string quality = option(options, "--quality").value_or("mittel");
    // An unknown quality is refused before the input is touched; without the option "mittel" is
    // used.
    if (!is_choice(IMAGE_QUALITIES, quality))
        throw UsageError{"--quality muss " + choice_keys(IMAGE_QUALITIES) + " sein."};
    const CompressionResult result = compress_pdf(options.positional[0], options.positional[1], quality, job);
    const std::string note = same_for_every_quality(result);
    // A note follows as a sentence of its own after ". ", so the status text must not end in a
    // full stop.
    std::cout << compression_status(compression_figures(result.before, result.after), options.positional[1])
              << (note.empty() ? "" : ". " + note) << "\n";
    return 0;
}

int watermark(const std::vector<std::string>& args, Job* job) {
    expect_arguments(args, 3);
    // No options are parsed for this command, so a text that begins with "--" is taken as it
    // stands. Size and opacity come from constants and cannot be set here.
    add_watermark_text(args[0], args[1], args[2], WATERMARK_FONT_SIZE, WATERMARK_OPACITY, job);
    std::cout << watermark_status(args[1]) << "\n";
    return 0;
}

int page_numbers(const std::vector<std::string>& args, Job* job) {
    const Options options = parse_options(args, {"--start", "--position"});
    expect_arguments(options.positional, 2);
    const auto start = option(options, "--start");
    // Numbering starts at 1 by default; a typed start may be 1 to 100000.
    const long long first = start ? whole_number(*start, "--start", 1, 100000) : 1;
    const std::string position = option(options, "--position").value_or(BOTTOM_CENTRE);
    if (!is_choice(PAGE_NUMBER_POSITIONS, position))
        throw UsageError{"--position muss " + choice_keys(PAGE_NUMBER_POSITIONS) + " sein."};
    add_page_numbers(options.positional[0], options.positional[1], first, position, job);
    std::cout << page_numbers_status(options.positional[1]) << "\n";
    return 0;
}

int form_fields(const std::vector<std::string>& args, Job*) {
    expect_arguments(args, 1);
    const Form form = read_form(args[0]);
    // No line end is added after the listing, so form_listing() has to supply its own.
    std::cout << form_summary(form) << "\n" << form_listing(form);
    return 0;
}

int fill(const std::vector<std::string>& args, Job* job) {
    // --feld may come many times; the other options once.
    std::vector<FieldValue> values;
    std::vector<std::string> rest;
    // The "--feld" pairs are taken out first because parse_options() refuses an option given
    // twice. What is left goes into `rest` in its old order and is parsed in the usual way.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--feld") {
            rest.push_back(args[i]);
            continue;
        }
        if (i + 1 >= args.size()) throw UsageError{"--feld braucht NAME=WERT."};
        const std::string& pair = args[++i];
        // Only the first "=" separates: "Formel=a=b" gives the field "Formel" the value "a=b".
        // "Ort=" is accepted with an empty value, while "=x" has no name and is refused.
        const auto equals = pair.find('=');
        if (equals == std::string::npos || equals == 0) throw UsageError{"--feld braucht NAME=WERT: " + pair};
        values.push_back({pair.substr(0, equals), pair.substr(equals + 1)});
    }
    const Options options = parse_options(rest, {"--werte"}, {"--abschliessen", "--trotz-signatur"});
    if (options.positional.size() != 2) throw UsageError{"Falsche Anzahl von Argumenten."};
    if (const auto file = option(options, "--werte")) {
        std::vector<FieldValue> listed = read_value_file(*file);
        values.insert(values.begin(), listed.begin(), listed.end());  // --feld comes after, and wins
    }
    // Kept in a variable because both the operation and the status need it.
    const bool flatten = options.flags.count("--abschliessen") > 0;
    const int filled = fill_form(options.positional[0], options.positional[1], values,
                                 {flatten, options.flags.count("--trotz-signatur") > 0}, job);
    std::cout << fill_status(filled, flatten, options.positional[1]) << "\n";
    return 0;
}

}  // namespace

// Gives null for a name that is not in the table, so the caller must test the result before
// calling it. Names must match exactly, including case. A new command needs a function of type Run
// and a row here.
Run command_runner(std::string_view name) {
    static const std::pair<std::string_view, Run> runners[] = {
        {"merge", merge},
        {"split", split},
        {"remove-pages", remove},
        {"extract", extract},
        {"rotate", rotate},
        {"arrange", arrange},
        {"collate", collate},
        {"encrypt", encrypt},
        {"decrypt", decrypt},
        {"info", info},
        {"set-metadata", set_metadata},
        {"to-images", to_images},
        {"from-images", from_images},
        {"text", text},
        {"ocr", ocr},
        {"compress", compress},
        {"watermark", watermark},
        {"page-numbers", page_numbers},
        {"check-borders", check_borders},
        {"remove-borders", remove_borders},
        {"sign", sign},
        {"form-fields", form_fields},
        {"fill", fill},
    };
    for (const auto& [command, run] : runners)
        if (command == name) return run;
    return nullptr;
}

}  // namespace ferolin::cli
